#pragma once

#include <functional>
#include <memory>

#include "toolkit/async/event_loop.h"

namespace toolkit {

// A one-shot or periodic timer on the current loop. A handle: dropping it does not stop the
// timer; cancel() does (also from inside its own callback). A periodic timer fires every
// `period` (at least 1 ms) until cancelled.
class Timer {
 public:
  Timer() = default;

  static Timer oneShot(Duration delay, std::function<void()> fn);
  static Timer periodic(Duration period, std::function<void()> fn);

  void cancel();
  bool isActive() const;
  int tick() const;  // times fired so far

 private:
  struct State;
  explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}
  static void schedule(const std::shared_ptr<State>& state, Duration after);

  std::shared_ptr<State> state_;
};

}  // namespace toolkit
