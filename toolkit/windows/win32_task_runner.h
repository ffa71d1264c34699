// Runs posted tasks on the thread that drives an event loop, as tasks of that loop: they keep the
// order of their posting with the loop's own posts, and the loop's driver is the thread's one
// hidden window for both.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "toolkit/async/event_loop.h"
#include "toolkit/channels/task_runner.h"

namespace toolkit::windows {

class Win32TaskRunner : public TaskRunner {
 public:
  // Made on the thread that drives `loop`. Tasks posted once the loop is gone are dropped.
  explicit Win32TaskRunner(EventLoop& loop);
  Win32TaskRunner(const Win32TaskRunner&) = delete;
  Win32TaskRunner& operator=(const Win32TaskRunner&) = delete;

  void PostTask(std::function<void()> task) override;
  bool RunsTasksOnCurrentThread() const override;

 private:
  DWORD thread_id_;
  std::shared_ptr<LoopLink> loop_;
};

}  // namespace toolkit::windows
