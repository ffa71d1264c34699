// Waits on the test's loop for a future whose work runs on worker threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "toolkit/async/future.h"
#include "toolkit/async/virtual_time_loop.h"

namespace platform_test {

// The value (a copy) or the future's error; past `bound` (real time), an error naming `what` was
// waited for.
template <class T>
T awaitOn(toolkit::VirtualTimeLoop& loop, const toolkit::Future<T>& future, const std::string& what = "future",
          std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  if (!loop.runUntil([&] { return future.isCompleted(); }, bound))
    throw std::runtime_error(what + " did not complete in time");
  if constexpr (std::is_void_v<T>) {
    future.get();
  } else {
    return T(future.get());
  }
}

}  // namespace platform_test
