#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "toolkit/async/blocking_pool.h"
#include "toolkit/async/future.h"
#include "toolkit/async/lifetime.h"

namespace toolkit {

namespace detail {

// What `work` returns, called with the pool's stop when it takes one.
template <class F>
using BlockingResultT = typename std::conditional_t<std::is_invocable_v<F&, std::stop_token>,
                                                    std::invoke_result<F&, std::stop_token>, std::invoke_result<F&>>::type;

template <class F>
decltype(auto) callBlocking(F& work, const std::stop_token& stop) {
  if constexpr (std::is_invocable_v<F&, std::stop_token>) {
    return work(stop);
  } else {
    return work();
  }
}

// One call of runBlocking: the work, run on a pool thread, and where its result goes.
template <class F, class R>
struct BlockingJob {
  F work;
  Completer<R> result;
  std::shared_ptr<LoopLink> link;
  LifetimeToken owner;

  void run(const std::stop_token& stop) {
    std::optional<ArgT<R>> value;
    std::exception_ptr error;
    try {
      if constexpr (std::is_void_v<R>) {
        callBlocking(work, stop);
        value.emplace();
      } else {
        value.emplace(callBlocking(work, stop));
      }
    } catch (...) {
      error = std::current_exception();
    }
    link->post([result = std::move(result), value = std::move(value), error, owner = owner]() mutable {
      if (!owner.alive()) {
        result.abandon();
      } else if (error) {
        result.completeError(error);
      } else if constexpr (std::is_void_v<R>) {
        result.complete();
      } else {
        result.complete(std::move(*value));
      }
    });
  }
};

}  // namespace detail

// Runs `fn` on a thread of the shared BlockingPool and completes the returned future on the
// current loop. When the result arrives:
//  - the loop is gone: nothing is resumed (the continuation is dropped with the loop);
//  - `owner` is dead: the future is abandoned, so a coroutine awaiting it is not resumed but
//    destroyed on the loop thread, and that coroutine's own future fails with
//    CancelledException.
// `fn` must not touch loop-thread objects; pass it copies. Work that can give up early takes a
// std::stop_token: it is raised when the pool shuts down (the program's end), and the work then
// ends soon, failing or with what it has.
template <class F, class R = detail::BlockingResultT<std::decay_t<F>>>
Future<R> runBlocking(F&& fn, LifetimeToken owner = {}) {
  using Job = detail::BlockingJob<std::decay_t<F>, R>;
  Completer<R> result;
  Future<R> future = result.future();
  // Held by pointer: the pool keeps copyable functions and `fn` may be move-only.
  auto job = std::make_shared<Job>(Job{std::decay_t<F>(std::forward<F>(fn)), std::move(result), detail::requireLoop(),
                                       std::move(owner)});
  BlockingPool::shared().submit([job](std::stop_token stop) { job->run(stop); });
  return future;
}

}  // namespace toolkit
