#include "toolkit/windows/win32_loop_driver.h"

#include <algorithm>
#include <chrono>

#include "toolkit/windows/current_module.h"

namespace toolkit::windows {
namespace {

constexpr wchar_t kClassName[] = L"QUORVEL_LOOP_DRIVER";
constexpr UINT kWakeMessage = WM_APP + 0x42;
constexpr UINT_PTR kDueTimer = 1;

}  // namespace

Win32LoopDriver::Win32LoopDriver(RealEventLoop& loop) : loop_(loop) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = CurrentModule();
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);  // fails harmlessly when already registered
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, CurrentModule(), this);
  // The handler holds only the window handle and the flag: a late post from a worker after the
  // driver is gone posts to a dead window, which does nothing.
  loop_.setWakeHandler([window = window_, queued = wake_queued_] {
    if (!queued->exchange(true)) PostMessageW(window, kWakeMessage, 0, 0);
  });
  PostMessageW(window_, kWakeMessage, 0, 0);  // tasks posted before the driver existed
}

Win32LoopDriver::~Win32LoopDriver() {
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
  wake_queued_->store(false);
  // Windows hands out posted messages before input and paint: this one lets them go first and
  // comes back through the timer, which Windows hands out only when nothing else waits.
  if (InputOrPaintWaiting()) {
    ArmTimer(0);
    return;
  }
  RunDue();
}

void Win32LoopDriver::RunDue() {
  KillTimer(window_, kDueTimer);
  const std::optional<TimePoint> next = loop_.runDueTasks();
  if (!next) return;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now()).count();
  if (wait <= 0 && !InputOrPaintWaiting()) {
    if (!wake_queued_->exchange(true)) PostMessageW(window_, kWakeMessage, 0, 0);
    return;
  }
  ArmTimer(wait);
}

void Win32LoopDriver::ArmTimer(long long wait_ms) {
  const long long bounded = std::clamp<long long>(wait_ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  SetTimer(window_, kDueTimer, static_cast<UINT>(bounded), nullptr);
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
        self->RunDue();
      }
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeout_ms) {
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
