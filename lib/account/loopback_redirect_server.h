// The one-shot receiver of the browser's redirect on 127.0.0.1: it takes the first redirect that
// carries the expected state once, answers every request with a fixed page that echoes nothing,
// and listens until it is closed. Requests with another state, or with the state given more
// than once, are refused and do not end the wait.
#pragma once

#include <memory>
#include <optional>
#include <map>
#include <string>

#include "toolkit/async/future.h"

namespace app {

class LoopbackRedirectServer {
 public:
  // Listens on 127.0.0.1:port (0: any free port). Throws std::runtime_error when it cannot.
  static std::shared_ptr<LoopbackRedirectServer> start(int port, std::string expectedState);
  ~LoopbackRedirectServer();

  int port() const;
  // The authorization code, or none when the redirect carried an error instead. Completes on
  // the loop that was current at start().
  toolkit::Future<std::optional<std::string>> code() const;
  // Stops listening; safe to call more than once.
  void close();

  struct State;

 private:
  explicit LoopbackRedirectServer(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace app
