#include "toolkit/windows/win32_loop_driver.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "toolkit/windows/current_module.h"

namespace toolkit::windows {
namespace {

constexpr wchar_t kClassName[] = L"QUORVEL_LOOP_DRIVER";
constexpr UINT kWakeMessage = WM_APP + 0x42;
constexpr UINT_PTR kDueTimer = 1;
constexpr int kNotRunning = -1;

// How deep this thread is in PumpMessagesUntil: a wait there runs the thread's messages, and so
// the tasks it waits for, while the run that called it has not ended.
thread_local int t_pump_depth = 0;

}  // namespace

struct Win32LoopDriver::WakeState {
  // Set while a wake message is queued, so a burst of posts queues one message.
  std::atomic<bool> queued{false};
  const DWORD thread = GetCurrentThreadId();
  // While a run takes tasks: the depth of PumpMessagesUntil it runs at, on the driver's thread.
  std::atomic<int> run_at_depth{kNotRunning};
  // A task of the run posted without waking the thread (driver's thread only).
  bool unwoken = false;

  // Queues the wake message unless one is queued already.
  void post(HWND window) {
    if (!queued.exchange(true)) PostMessageW(window, kWakeMessage, 0, 0);
  }
};

namespace {

// This thread's drivers (of this module): a wait of PumpMessagesUntil wakes those whose run under
// way left posts for later, since the wait may be for them.
thread_local std::vector<Win32LoopDriver*> t_drivers;

}  // namespace

Win32LoopDriver::Win32LoopDriver(RealEventLoop& loop, Win32LoopDriverOptions options)
    : loop_(loop), options_(options), wake_(std::make_shared<WakeState>()) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = CurrentModule();
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);  // fails harmlessly when already registered
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, CurrentModule(), this);
  // The handler holds only the window handle and the state: a late post from a worker after the
  // driver is gone posts to a dead window, which does nothing.
  loop_.setWakeHandler([window = window_, wake = wake_] {
    // A task of the run under way posted it: the run looks at the queue again when the task
    // returns. Not so from within a wait of the task's own, which may wait for this very post.
    if (wake->run_at_depth.load(std::memory_order_relaxed) == t_pump_depth && GetCurrentThreadId() == wake->thread) {
      wake->unwoken = true;
      return;
    }
    wake->post(window);
  });
  wake_->post(window_);  // tasks posted before the driver existed
  t_drivers.push_back(this);
}

Win32LoopDriver::~Win32LoopDriver() {
  std::erase(t_drivers, this);
  loop_.setWakeHandler(nullptr);
  if (window_ != nullptr) {
    KillTimer(window_, kDueTimer);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

bool Win32LoopDriver::InputOrPaintWaiting() {
  // The high word: what the queue holds now (the low word would be what came since the last look).
  return HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT)) != 0;
}

void Win32LoopDriver::OnWake() {
  wake_->queued.store(false);
  // Windows hands out posted messages before input and paint: this one lets them go first and
  // comes back through the timer, which Windows hands out only when nothing else waits.
  if (InputOrPaintWaiting()) {
    ArmTimer(0);
    return;
  }
  RunDue(false);
}

void Win32LoopDriver::RunDue(bool timer_fired) {
  using std::chrono::steady_clock;
  // A timer that fired comes again after its period unless it is set anew or killed.
  if (timer_fired) timer_at_.reset();
  const int outer = wake_->run_at_depth.exchange(t_pump_depth);
  wake_->unwoken = false;
  const TimePoint began = steady_clock::now();
  std::optional<TimePoint> next;
  for (;;) {
    next = loop_.runDueTasks();
    const TimePoint now = steady_clock::now();
    if (!next || *next > now || now - began >= options_.quickRun) break;
  }
  wake_->run_at_depth.store(outer);
  wake_->unwoken = false;  // looked at below
  if (!next) {
    DisarmTimer();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - steady_clock::now()).count();
  if (wait <= 0 && !InputOrPaintWaiting()) {
    wake_->post(window_);
    return;
  }
  ArmTimer(wait);
}

void Win32LoopDriver::ArmTimer(long long wait_ms) {
  const long long bounded = std::clamp<long long>(wait_ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const TimePoint at = std::chrono::steady_clock::now() + std::chrono::milliseconds(bounded);
  // The timer armed already fires then (within a millisecond, as timers go): it is left as it is.
  if (timer_at_ && *timer_at_ >= at - std::chrono::milliseconds(1) && *timer_at_ <= at) return;
  SetTimer(window_, kDueTimer, static_cast<UINT>(bounded), nullptr);
  timer_armed_ = true;
  timer_at_ = at;
}

void Win32LoopDriver::DisarmTimer() {
  if (!timer_armed_) return;
  KillTimer(window_, kDueTimer);
  timer_armed_ = false;
  timer_at_.reset();
}

LRESULT CALLBACK Win32LoopDriver::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (message == kWakeMessage || (message == WM_TIMER && wparam == kDueTimer)) {
    if (auto* self = reinterpret_cast<Win32LoopDriver*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      if (message == kWakeMessage) {
        self->OnWake();
      } else {
        self->RunDue(true);
      }
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Win32LoopDriver::WakeForNestedPump() {
  if (!wake_->unwoken) return;
  wake_->unwoken = false;
  wake_->post(window_);
}

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  for (Win32LoopDriver* driver : t_drivers) driver->WakeForNestedPump();
  struct Depth {
    Depth() { ++t_pump_depth; }
    ~Depth() { --t_pump_depth; }
  } depth;
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The thread's own message loop must still see it.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return done();
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (done()) return true;
    }
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

}  // namespace toolkit::windows
