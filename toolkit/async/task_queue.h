#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "toolkit/async/event_loop.h"

namespace toolkit {

// Timed tasks ordered by due time, ties by posting order. Not locked: the owning loop locks.
class TaskQueue {
 public:
  struct Task {
    TimePoint due;
    std::function<void()> fn;
  };

  TaskId add(TimePoint due, std::function<void()> fn);
  // Removes the task and hands back its function, for the caller to drop outside its lock.
  std::function<void()> cancel(TaskId id);
  // Removes and returns the earliest task due at or before `limit`, if it was added before the
  // task numbered `before` (see nextId); a later one waits, whatever its due time.
  std::optional<Task> popDue(TimePoint limit, TaskId before = ~TaskId{0});
  // The number the next added task gets.
  TaskId nextId() const { return nextId_; }
  std::optional<TimePoint> nextDue() const;
  std::size_t size() const { return tasks_.size(); }
  bool empty() const { return tasks_.empty(); }
  void clear();

 private:
  using Key = std::pair<TimePoint, TaskId>;
  std::map<Key, std::function<void()>> tasks_;
  std::unordered_map<TaskId, TimePoint> dueById_;
  TaskId nextId_ = 1;
};

// Runs one task, sending an escaping exception to the unhandled error hook.
void runTask(const std::function<void()>& fn);

}  // namespace toolkit
