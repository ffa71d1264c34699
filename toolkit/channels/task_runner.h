#pragma once

#include <functional>

namespace toolkit {

// Runs tasks on the platform thread, in the order they were posted.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Safe from any thread.
  virtual void PostTask(std::function<void()> task) = 0;
  // True on the thread that runs the posted tasks.
  virtual bool RunsTasksOnCurrentThread() const = 0;
};

}  // namespace toolkit
