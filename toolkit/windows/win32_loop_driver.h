// Drives the application's RealEventLoop from the Win32 message loop of the thread that makes the
// driver: a post from any thread wakes the message loop through a message-only window, timed tasks
// run from a timer set for the next due task, and nothing runs while there is nothing due.
// Input and paint go first: while they wait, due work waits for the timer, which Windows hands out
// after them. A run takes the tasks due when it began, and then what fell due during it (the
// continuations its tasks set going, the frame they asked for) for as long as it has taken less
// than a short while: a step of an animation and its frame share one wake of the thread. A task's
// own posts wake nothing while the run is under way (the run takes them); a task that waits for
// them runs the thread's messages with PumpMessagesUntil, which wakes the drivers of its module.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/async/real_event_loop.h"

namespace toolkit::windows {

struct Win32LoopDriverOptions {
  // How long a run goes on taking what fell due during it before it lets the thread's messages
  // have their turn; input waits at most this and one task more.
  Duration quickRun{2};
};

class Win32LoopDriver {
 public:
  // loop must outlive the driver.
  explicit Win32LoopDriver(RealEventLoop& loop, Win32LoopDriverOptions options = {});
  ~Win32LoopDriver();
  Win32LoopDriver(const Win32LoopDriver&) = delete;
  Win32LoopDriver& operator=(const Win32LoopDriver&) = delete;

 private:
  friend bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeout_ms);
  struct WakeState;
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static bool InputOrPaintWaiting();
  void OnWake();
  void RunDue(bool timer_fired);
  void ArmTimer(long long wait_ms);
  void DisarmTimer();
  // Posts left unwoken by the run under way wake the thread: a nested wait may be for them.
  void WakeForNestedPump();

  RealEventLoop& loop_;
  Win32LoopDriverOptions options_;
  HWND window_ = nullptr;
  std::shared_ptr<WakeState> wake_;
  bool timer_armed_ = false;
  // When the armed timer fires next, while that is known (not once it has fired: it goes on).
  std::optional<TimePoint> timer_at_;
};

// Pumps this thread's messages until done() holds or timeout passes; true when done() held.
// For tests and for nested waits; the runner has its own message loop. A quit message ends the
// pumping early and is posted again for the loop outside. Tasks posted by the task that waits
// (before the wait, on drivers of this module) run during the wait.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeout_ms);

}  // namespace toolkit::windows
