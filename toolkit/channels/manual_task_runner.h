#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "toolkit/channels/task_runner.h"

namespace toolkit {

// A task runner whose platform thread is the thread that made it; tasks run when that thread
// calls RunPending. For tests and for loops that drain a queue themselves.
class ManualTaskRunner : public TaskRunner {
 public:
  void PostTask(std::function<void()> task) override;
  bool RunsTasksOnCurrentThread() const override;

  // Runs queued tasks, including those they post, until none is left; returns how many ran.
  int RunPending();
  bool HasPending() const;

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace toolkit
