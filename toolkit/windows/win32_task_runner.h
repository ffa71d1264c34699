// Runs posted tasks on the thread that created it, through its Win32 message loop.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "toolkit/channels/task_runner.h"

namespace toolkit::windows {

class Win32TaskRunner : public TaskRunner {
 public:
  Win32TaskRunner();
  ~Win32TaskRunner() override;
  Win32TaskRunner(const Win32TaskRunner&) = delete;
  Win32TaskRunner& operator=(const Win32TaskRunner&) = delete;

  void PostTask(std::function<void()> task) override;
  bool RunsTasksOnCurrentThread() const override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void RunPending();

  DWORD thread_id_;
  HWND window_ = nullptr;  // message-only; wakes the loop
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace toolkit::windows
