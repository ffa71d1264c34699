// Waits on the test's loop for a future whose work runs on worker threads.
#pragma once

#include <gtest/gtest.h>

#include "toolkit/async/future.h"
#include "toolkit/async/virtual_time_loop.h"

namespace platform_test {

// The value (a copy) or the future's error.
template <class T>
T awaitOn(toolkit::VirtualTimeLoop& loop, const toolkit::Future<T>& future) {
  if (!loop.runUntil([&] { return future.isCompleted(); })) throw std::runtime_error("future did not complete in time");
  if constexpr (std::is_void_v<T>) {
    future.get();
  } else {
    return T(future.get());
  }
}

}  // namespace platform_test
