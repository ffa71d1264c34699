#pragma once

// Included by future.h.

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "toolkit/async/future.h"

namespace toolkit {

namespace detail {
inline std::shared_ptr<LoopLink> requireLoop() {
  auto link = currentLoopLink();
  if (!link) throw std::logic_error("No current event loop");
  return link;
}
}  // namespace detail

// Completes after `duration` on the current loop.
Future<void> delay(Duration duration);

// Completes like `future`, or fails with TimeoutException after `limit`. The wrapped work is not
// stopped: it runs on, and its later result is dropped.
template <class T>
Future<T> withTimeout(Future<T> future, Duration limit) {
  auto link = detail::requireLoop();
  Completer<T> result;
  auto timer = std::make_shared<TaskId>(0);
  future.onComplete([result, link, timer](const Future<T>& done) {
    link->cancel(*timer);
    detail::completeFrom(result, *done.state());
  });
  *timer = link->postDelayed(limit, [result] {
    if (!result.isCompleted()) result.completeError(std::make_exception_ptr(TimeoutException()));
  });
  return result.future();
}

template <class T>
using WaitAllResult = std::conditional_t<std::is_void_v<T>, void, std::vector<T>>;

// Waits for every future; fails with the first error to occur, but only once all are done.
template <class T>
Future<WaitAllResult<T>> waitAll(std::vector<Future<T>> futures) {
  struct Join {
    Completer<WaitAllResult<T>> result;
    std::size_t remaining = 0;
    std::vector<std::optional<detail::ArgT<T>>> values;
    std::exception_ptr firstError;
  };
  auto join = std::make_shared<Join>();
  join->remaining = futures.size();
  join->values.resize(futures.size());
  auto finish = [](Join& j) {
    if (j.firstError) {
      j.result.completeError(j.firstError);
    } else if constexpr (std::is_void_v<T>) {
      j.result.complete();
    } else {
      std::vector<T> out;
      out.reserve(j.values.size());
      for (auto& v : j.values) out.push_back(std::move(*v));
      j.result.complete(std::move(out));
    }
  };
  if (futures.empty()) {
    finish(*join);
    return join->result.future();
  }
  for (std::size_t i = 0; i < futures.size(); ++i) {
    futures[i].onComplete([join, i, finish](const Future<T>& done) {
      auto& state = *done.state();
      if (auto error = state.error()) {
        if (!join->firstError) join->firstError = error;
      } else if constexpr (!std::is_void_v<T>) {
        join->values[i].emplace(state.take());
      }
      if (--join->remaining == 0) finish(*join);
    });
  }
  return join->result.future();
}

}  // namespace toolkit
