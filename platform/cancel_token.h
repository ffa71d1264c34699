// A cancellation signal that can be raised from any thread (or coroutine) and watched by work
// running elsewhere. Copies share one state.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class CancelToken {
 public:
  CancelToken();

  void cancel() const;
  bool isCancelled() const;

  // Runs `callback` once when the token is cancelled (at once, on this thread, when it already
  // is). Destroying the registration detaches the callback; after that it never runs.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&&) noexcept = default;
    Registration& operator=(Registration&&) noexcept;
    ~Registration();

   private:
    friend class CancelToken;
    struct State;
    std::shared_ptr<void> state_;
    unsigned long long id_ = 0;
    void reset();
  };
  [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform
