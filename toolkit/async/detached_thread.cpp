/*
 * Runs a function and its argument on a new thread, through the C runtime on Windows and
 * std::thread elsewhere. Both paths end the program if the work throws.
 */
#include "toolkit/async/detached_thread.h"

#include <cerrno>
#include <exception>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <thread>
#endif

namespace toolkit::detail {

namespace {

struct Start {
  void (*run)(void*);
  void* argument;
};

void runGuarded(const Start& start) {
  try {
    start.run(start.argument);
  } catch (...) {
    std::terminate();
  }
}

}  // namespace

#ifdef _WIN32
void startDetached(void (*run)(void*), void* argument) {
  auto* start = new Start{run, argument};
  uintptr_t thread = _beginthreadex(
      nullptr, 0,
      [](void* p) -> unsigned {
        // The new thread owns the Start record from here and frees it when the work returns.
        std::unique_ptr<Start> owned(static_cast<Start*>(p));
        runGuarded(*owned);
        return 0;
      },
      start, 0, nullptr);
  if (thread == 0) {
    delete start;
    throw std::system_error(errno, std::generic_category(), "cannot start a thread");
  }
  // Gives up only the handle; the thread itself runs on.
  CloseHandle(reinterpret_cast<HANDLE>(thread));
}
#else
void startDetached(void (*run)(void*), void* argument) {
  std::thread([start = Start{run, argument}] { runGuarded(start); }).detach();
}
#endif

}  // namespace toolkit::detail
