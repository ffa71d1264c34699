#include "toolkit/windows/win32_task_runner.h"

#include <utility>

#include "toolkit/windows/current_module.h"

namespace toolkit::windows {
namespace {

constexpr wchar_t kClassName[] = L"QUORVEL_TASK_RUNNER";
constexpr UINT kRunTasksMessage = WM_APP + 0x41;

}  // namespace

Win32TaskRunner::Win32TaskRunner() : thread_id_(GetCurrentThreadId()) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = CurrentModule();
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);  // fails harmlessly when already registered
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, CurrentModule(), this);
}

Win32TaskRunner::~Win32TaskRunner() {
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

void Win32TaskRunner::PostTask(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  PostMessageW(window_, kRunTasksMessage, 0, 0);
}

bool Win32TaskRunner::RunsTasksOnCurrentThread() const { return GetCurrentThreadId() == thread_id_; }

void Win32TaskRunner::RunPending() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

LRESULT CALLBACK Win32TaskRunner::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (message == kRunTasksMessage) {
    if (auto* self = reinterpret_cast<Win32TaskRunner*>(GetWindowLongPtrW(window, GWLP_USERDATA))) self->RunPending();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace toolkit::windows
