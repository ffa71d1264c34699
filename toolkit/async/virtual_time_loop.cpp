/*
 * Drives a TaskQueue by a clock that moves only when the caller or a task moves it. advance(),
 * runUntilIdle() and runUntil() all go through runOneDue(), which pops a task under the lock and
 * runs it after unlocking, so tasks may post, cancel or read the clock. Other threads may post as
 * well; `posted_` wakes runUntil() for them.
 */
#include "toolkit/async/virtual_time_loop.h"

#include <algorithm>

namespace toolkit {

VirtualTimeLoop::VirtualTimeLoop(bool makeCurrent)
    : start_(TimePoint{} + std::chrono::hours(24)), now_(start_), wasCurrent_(makeCurrent) {
  if (makeCurrent) EventLoop::setCurrent(this);
}

VirtualTimeLoop::~VirtualTimeLoop() {
  detachLink();
  if (wasCurrent_ && EventLoop::current() == this) EventLoop::setCurrent(nullptr);
  TaskQueue dropped;  // destroyed outside the lock: what a task holds may post again
  std::lock_guard lock(mutex_);
  std::swap(dropped, queue_);
}

void VirtualTimeLoop::post(std::function<void()> fn) { postDelayed(Duration::zero(), std::move(fn)); }

TaskId VirtualTimeLoop::postDelayed(Duration delay, std::function<void()> fn) {
  TaskId id;
  {
    std::lock_guard lock(mutex_);
    id = queue_.add(now_ + (delay < Duration::zero() ? Duration::zero() : delay), std::move(fn));
  }
  posted_.notify_all();
  return id;
}

void VirtualTimeLoop::cancel(TaskId id) {
  // Must stay declared before the lock: locals are destroyed in reverse order, so the mutex is
  // released first.
  std::function<void()> dropped;  // outside the lock: what the task holds may post again
  std::lock_guard lock(mutex_);
  dropped = queue_.cancel(id);
}

TimePoint VirtualTimeLoop::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

bool VirtualTimeLoop::runOneDue(TimePoint limit) {
  std::optional<TaskQueue::Task> task;
  {
    std::lock_guard lock(mutex_);
    task = queue_.popDue(limit);
    if (!task) return false;
    // The clock never goes back. In advance(50) from 0, a task due at 10 that spends 30 leaves it
    // at 40, and a task due at 20 then runs at 40.
    if (task->due > now_) now_ = task->due;
  }
  runTask(task->fn);
  return true;
}

void VirtualTimeLoop::advance(Duration by) {
  TimePoint target = now() + by;
  while (runOneDue(target)) {
  }
  std::lock_guard lock(mutex_);
  // Tasks that called spend() may have pushed the clock past the target; it then stays there.
  if (now_ < target) now_ = target;
}

void VirtualTimeLoop::spend(Duration by) {
  std::lock_guard lock(mutex_);
  if (by > Duration::zero()) now_ += by;
}

void VirtualTimeLoop::runUntilIdle() {
  // The time is read anew for each task, as spend() may make more tasks due. A task that keeps
  // posting itself without delay keeps this from returning.
  while (runOneDue(now())) {
  }
}

Duration VirtualTimeLoop::elapsed() const {
  return std::chrono::duration_cast<Duration>(now() - start_);
}

std::size_t VirtualTimeLoop::pendingTasks() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool VirtualTimeLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
  // `done` is looked at again every few milliseconds as well: another thread may make it hold
  // without posting anything.
  constexpr auto kRecheck = std::chrono::milliseconds(5);
  auto deadline = std::chrono::steady_clock::now() + realTimeout;
  for (;;) {
    runUntilIdle();
    // Checked before the deadline, so `done` gets one look even with a timeout of zero, and
    // without the lock, so it may call the loop.
    if (done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::unique_lock lock(mutex_);
    posted_.wait_until(lock, std::min(deadline, now + kRecheck), [&] {
      auto next = queue_.nextDue();
      return next && *next <= now_;
    });
  }
}

}  // namespace toolkit
