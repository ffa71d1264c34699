/*
 * Holds posted tasks in a mutex-guarded queue and runs them in posting order on the thread that
 * calls RunPending.
 */
#include "toolkit/channels/manual_task_runner.h"

#include <utility>

namespace toolkit {

void ManualTaskRunner::PostTask(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

bool ManualTaskRunner::RunsTasksOnCurrentThread() const {
  return std::this_thread::get_id() == owner_;
}

int ManualTaskRunner::RunPending() {
  int ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs with the lock released, because a task that posts another would otherwise deadlock on
    // the mutex.
    task();
    ++ran;
  }
}

bool ManualTaskRunner::HasPending() const {
  std::lock_guard lock(mutex_);
  return !tasks_.empty();
}

}  // namespace toolkit
