#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "toolkit/async/detached_thread.h"
#include "toolkit/async/future.h"
#include "toolkit/async/lifetime.h"

namespace toolkit {

// Runs `fn` on a worker thread and completes the returned future on the current loop. When the
// result arrives:
//  - the loop is gone: nothing is resumed (the continuation is dropped with the loop);
//  - `owner` is dead: the future is abandoned, so a coroutine awaiting it is not resumed but
//    destroyed on the loop thread, and that coroutine's own future fails with
//    CancelledException.
// `fn` must not touch loop-thread objects; pass it copies.
template <class F, class R = std::invoke_result_t<std::decay_t<F>&>>
Future<R> runBlocking(F&& fn, LifetimeToken owner = {}) {
  auto link = detail::requireLoop();
  Completer<R> result;
  Future<R> future = result.future();
  startDetachedThread([work = std::decay_t<F>(std::forward<F>(fn)), result = std::move(result), link = std::move(link),
               owner = std::move(owner)]() mutable {
    std::optional<detail::ArgT<R>> value;
    std::exception_ptr error;
    try {
      if constexpr (std::is_void_v<R>) {
        work();
        value.emplace();
      } else {
        value.emplace(work());
      }
    } catch (...) {
      error = std::current_exception();
    }
    link->post([result = std::move(result), value = std::move(value), error, owner]() mutable {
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
  });
  return future;
}

}  // namespace toolkit
