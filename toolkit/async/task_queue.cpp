/*
 * Keeps each task in a map sorted by due time and number, and its due time in a second map by
 * number, so that cancel() can rebuild the sort key from the number alone. Both maps must change
 * together.
 */
#include "toolkit/async/task_queue.h"

namespace toolkit {

TaskId TaskQueue::add(TimePoint due, std::function<void()> fn) {
  TaskId id = nextId_++;
  tasks_.emplace(Key{due, id}, std::move(fn));
  dueById_.emplace(id, due);
  return id;
}

std::function<void()> TaskQueue::cancel(TaskId id) {
  auto it = dueById_.find(id);
  // An unknown number, or one whose task was already popped, gives an empty function.
  if (it == dueById_.end()) return {};
  auto task = tasks_.find(Key{it->second, id});
  dueById_.erase(it);
  if (task == tasks_.end()) return {};
  std::function<void()> removed = std::move(task->second);
  tasks_.erase(task);
  return removed;
}

std::optional<TaskQueue::Task> TaskQueue::popDue(TimePoint limit, TaskId before) {
  if (tasks_.empty()) return std::nullopt;
  auto it = tasks_.begin();
  // Only the earliest task is examined: if it is too new or not yet due, nothing is popped.
  if (it->first.first > limit || it->first.second >= before) return std::nullopt;
  Task task{it->first.first, std::move(it->second)};
  dueById_.erase(it->first.second);
  tasks_.erase(it);
  return task;
}

std::optional<TimePoint> TaskQueue::nextDue() const {
  if (tasks_.empty()) return std::nullopt;
  return tasks_.begin()->first.first;
}

void TaskQueue::clear() {
  tasks_.clear();
  dueById_.clear();
}

void runTask(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    reportUnhandledError(std::current_exception(), "a task of the event loop");
  }
}

}  // namespace toolkit
