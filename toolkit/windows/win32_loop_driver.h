// Drives the application's RealEventLoop from the Win32 message loop of the thread that makes the
// driver: a post from any thread wakes the message loop through a message-only window, timed tasks
// run from a timer set for the next due task, and nothing runs while there is nothing due.
// Input and paint go first: each run takes only the tasks due when it began, and while input or
// paint waits, due work waits for the timer, which Windows hands out after them.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "toolkit/async/real_event_loop.h"

namespace toolkit::windows {

class Win32LoopDriver {
 public:
  // loop must outlive the driver.
  explicit Win32LoopDriver(RealEventLoop& loop);
  ~Win32LoopDriver();
  Win32LoopDriver(const Win32LoopDriver&) = delete;
  Win32LoopDriver& operator=(const Win32LoopDriver&) = delete;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static bool InputOrPaintWaiting();
  void OnWake();
  void RunDue();
  void ArmTimer(long long wait_ms);

  RealEventLoop& loop_;
  HWND window_ = nullptr;
  // Set while a wake message is queued, so a burst of posts queues one message.
  std::shared_ptr<std::atomic<bool>> wake_queued_ = std::make_shared<std::atomic<bool>>(false);
};

// Pumps this thread's messages until done() holds or timeout passes; true when done() held.
// For tests and for nested waits; the runner has its own message loop. A quit message ends the
// pumping early and is posted again for the loop outside.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeout_ms);

}  // namespace toolkit::windows
