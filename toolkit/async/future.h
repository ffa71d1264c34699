#pragma once

// Futures for the application thread. A function returning Future<T> is a coroutine that starts
// at once, like an async function, and runs up to its first co_await of a pending future. The
// awaiting coroutine resumes through the loop once that future completes; a completed future
// is taken at once. Errors travel as exceptions: co_return-ing never happens, the exception is
// stored, and co_await rethrows it.
//
// Completion may come from any thread; continuations always run on the loop that was current
// when the future was made (inline only when no loop was current).
//
// Abandonment: a future completed by abandon() does not resume coroutines awaiting it; their
// frames are destroyed on the loop thread and their own futures fail with CancelledException,
// which is how work whose owner has gone stops (see runBlocking and GuardedWaits).
//
// Compiler caution (g++ 12, both presets): a lambda or a brace-initialised aggregate created as
// a temporary inside a co_await expression is destroyed twice. Name it first:
//   auto work = [path] { return readFile(path); };      // not: co_await runBlocking([path] {...})
//   HttpRequest request{...};                           // not: co_await send(HttpRequest{...})
//   auto text = co_await runBlocking(work);
// Temporaries made by a constructor call (std::string(...), Future results) are fine.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/async/event_loop.h"
#include "toolkit/async/lifetime.h"

namespace toolkit {

class TimeoutException : public std::runtime_error {
 public:
  TimeoutException() : std::runtime_error("Timed out waiting for the result") {}
  using std::runtime_error::runtime_error;
};

class CancelledException : public std::runtime_error {
 public:
  CancelledException() : std::runtime_error("The work was abandoned") {}
};

bool isCancellation(const std::exception_ptr& error);

template <class T>
class Future;
template <class T>
class Completer;

namespace detail {

struct Unit {};
template <class T>
using ArgT = std::conditional_t<std::is_void_v<T>, Unit, T>;

struct Continuation {
  std::function<void()> resume;
  std::function<void()> abandon;  // empty: resume runs on abandonment too
};

class StateBase : public std::enable_shared_from_this<StateBase> {
 public:
  explicit StateBase(std::shared_ptr<LoopLink> loop) : loop_(std::move(loop)) {}
  virtual ~StateBase() = default;

  bool completed() const {
    std::lock_guard lock(mutex_);
    return done_;
  }
  bool abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
  }
  std::exception_ptr error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  bool completeError(std::exception_ptr error) { return finish(error, false, [] {}); }
  bool abandon() { return finish(std::make_exception_ptr(CancelledException()), true, [] {}); }
  void addContinuation(Continuation continuation);

 protected:
  template <class Store>
  bool finish(std::exception_ptr error, bool abandoned, Store&& store) {
    std::vector<Continuation> ready;
    {
      std::lock_guard lock(mutex_);
      if (done_) return false;
      store();
      error_ = std::move(error);
      abandoned_ = abandoned;
      done_ = true;
      ready.swap(continuations_);
    }
    schedule(std::move(ready));
    return true;
  }

 private:
  void schedule(std::vector<Continuation> ready);

  mutable std::mutex mutex_;
  bool done_ = false;
  bool abandoned_ = false;
  std::exception_ptr error_;
  std::vector<Continuation> continuations_;
  std::shared_ptr<LoopLink> loop_;
};

template <class T>
class FutureState : public StateBase {
 public:
  using StateBase::StateBase;

  template <class... Args>
  bool complete(Args&&... args) {
    return finish(nullptr, false, [&] { value_.emplace(std::forward<Args>(args)...); });
  }
  // Read only after completion.
  const ArgT<T>& value() const { return *value_; }
  ArgT<T> take() {
    if constexpr (std::is_copy_constructible_v<ArgT<T>>) {
      return *value_;
    } else {
      return std::move(*value_);
    }
  }

 private:
  std::optional<ArgT<T>> value_;
};

template <class T>
void rethrowIfFailed(const FutureState<T>& state) {
  if (auto error = state.error()) std::rethrow_exception(error);
}

template <class T>
struct Promise;

template <class P>
inline constexpr bool kIsFuturePromise = requires(P& p) { p.state->abandon(); };

template <class T>
struct Awaiter {
  std::shared_ptr<FutureState<T>> state;

  bool await_ready() const { return state->completed(); }

  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    Continuation continuation;
    continuation.resume = [handle] { handle.resume(); };
    if constexpr (kIsFuturePromise<P>) {
      continuation.abandon = [handle] {
        auto own = handle.promise().state;
        handle.destroy();
        own->completeError(std::make_exception_ptr(CancelledException()));
      };
    }
    state->addContinuation(std::move(continuation));
  }

  T await_resume() {
    rethrowIfFailed(*state);
    if constexpr (!std::is_void_v<T>) return state->take();
  }
};

template <class T>
struct PromiseBase {
  std::shared_ptr<FutureState<T>> state = std::make_shared<FutureState<T>>(currentLoopLink());

  Future<T> get_return_object() { return Future<T>(state); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { state->completeError(std::current_exception()); }
};

template <class T>
struct Promise : PromiseBase<T> {
  template <class U>
  void return_value(U&& value) {
    this->state->complete(std::forward<U>(value));
  }
};

template <>
struct Promise<void> : PromiseBase<void> {
  void return_void() { this->state->complete(); }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Future {
 public:
  using promise_type = detail::Promise<T>;
  using value_type = T;

  Future() = default;
  explicit Future(std::shared_ptr<detail::FutureState<T>> state) : state_(std::move(state)) {}

  static Future value(detail::ArgT<T> v) requires(!std::is_void_v<T>) {
    auto state = std::make_shared<detail::FutureState<T>>(currentLoopLink());
    state->complete(std::move(v));
    return Future(std::move(state));
  }
  static Future value() requires std::is_void_v<T> {
    auto state = std::make_shared<detail::FutureState<T>>(currentLoopLink());
    state->complete();
    return Future(std::move(state));
  }
  static Future error(std::exception_ptr e) {
    auto state = std::make_shared<detail::FutureState<T>>(currentLoopLink());
    state->completeError(std::move(e));
    return Future(std::move(state));
  }

  bool valid() const { return state_ != nullptr; }
  bool isCompleted() const { return state_ && state_->completed(); }
  bool hasError() const { return isCompleted() && state_->error() != nullptr; }
  bool isAbandoned() const { return state_ && state_->abandoned(); }
  std::exception_ptr errorPtr() const { return state_ ? state_->error() : nullptr; }

  // The result of a completed future: its value, or its error rethrown.
  std::conditional_t<std::is_void_v<T>, void, const detail::ArgT<T>&> get() const {
    if (!isCompleted()) throw std::logic_error("Future is not completed");
    detail::rethrowIfFailed(*state_);
    if constexpr (!std::is_void_v<T>) return state_->value();
  }

  // Runs `fn` on the loop once the future completes (also after abandonment).
  void onComplete(std::function<void(const Future<T>&)> fn) const {
    auto* raw = state_.get();
    state_->addContinuation({[raw, fn = std::move(fn)] {
                               fn(Future(std::static_pointer_cast<detail::FutureState<T>>(raw->shared_from_this())));
                             },
                             {}});
  }

  detail::Awaiter<T> operator co_await() const { return detail::Awaiter<T>{state_}; }
  const std::shared_ptr<detail::FutureState<T>>& state() const { return state_; }

 private:
  std::shared_ptr<detail::FutureState<T>> state_;
};

// Completes a future by hand. A handle: copies refer to the same future. Completing twice is a
// logic error (check isCompleted() where two sources race).
template <class T>
class Completer {
 public:
  Completer() : state_(std::make_shared<detail::FutureState<T>>(currentLoopLink())) {}

  Future<T> future() const { return Future<T>(state_); }
  bool isCompleted() const { return state_->completed(); }

  void complete(detail::ArgT<T> v) const requires(!std::is_void_v<T>) { check(state_->complete(std::move(v))); }
  void complete() const requires std::is_void_v<T> { check(state_->complete()); }
  void completeError(std::exception_ptr e) const { check(state_->completeError(std::move(e))); }
  // Completes without resuming awaiting coroutines (their owner is gone).
  void abandon() const { state_->abandon(); }

 private:
  static void check(bool first) {
    if (!first) throw std::logic_error("Future already completed");
  }
  std::shared_ptr<detail::FutureState<T>> state_;
};

// Lets the future run on without anyone waiting; its error goes to the unhandled error hook
// (cancellations excepted).
template <class T>
void unawaited(const Future<T>& future) {
  if (!future.valid()) return;
  auto* raw = future.state().get();
  raw->addContinuation({[raw] {
                          auto error = raw->error();
                          if (error && !isCancellation(error)) reportUnhandledError(error, "an unawaited future");
                        },
                        {}});
}

namespace detail {
template <class T>
void completeFrom(const Completer<T>& target, FutureState<T>& source) {
  if (target.isCompleted()) return;
  if (source.abandoned()) {
    target.abandon();
  } else if (auto error = source.error()) {
    target.completeError(error);
  } else if constexpr (std::is_void_v<T>) {
    target.complete();
  } else {
    target.complete(source.take());
  }
}
}  // namespace detail

}  // namespace toolkit

#include "toolkit/async/combinators.h"
