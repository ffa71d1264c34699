#include "toolkit/async/real_event_loop.h"

namespace toolkit {

RealEventLoop::RealEventLoop() = default;

RealEventLoop::~RealEventLoop() {
  detachLink();
  TaskQueue dropped;  // destroyed outside the lock: what a task holds may post again
  std::lock_guard lock(mutex_);
  std::swap(dropped, queue_);
}

void RealEventLoop::post(std::function<void()> fn) { postDelayed(Duration::zero(), std::move(fn)); }

TaskId RealEventLoop::postDelayed(Duration delay, std::function<void()> fn) {
  TaskId id;
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    id = queue_.add(std::chrono::steady_clock::now() + (delay < Duration::zero() ? Duration::zero() : delay),
                    std::move(fn));
    wake = wake_;
  }
  changed_.notify_all();
  if (wake) wake();
  return id;
}

void RealEventLoop::cancel(TaskId id) {
  std::function<void()> dropped;  // outside the lock: what the task holds may post again
  std::lock_guard lock(mutex_);
  dropped = queue_.cancel(id);
}

TimePoint RealEventLoop::now() const { return std::chrono::steady_clock::now(); }

std::optional<TimePoint> RealEventLoop::runDueTasks() {
  // Only what was due when the run began: tasks that fall due or are posted meanwhile wait for
  // the next run, so that the thread's other work (input, paint) gets its turn between runs.
  TimePoint limit;
  TaskId before;
  {
    std::lock_guard lock(mutex_);
    limit = std::chrono::steady_clock::now();
    before = queue_.nextId();
  }
  for (;;) {
    std::optional<TaskQueue::Task> task;
    {
      std::lock_guard lock(mutex_);
      task = queue_.popDue(limit, before);
      if (!task) return queue_.nextDue();
    }
    runTask(task->fn);
  }
}

void RealEventLoop::run() {
  {
    std::lock_guard lock(mutex_);
    quit_ = false;
  }
  for (;;) {
    runDueTasks();
    std::unique_lock lock(mutex_);
    if (quit_) return;
    auto next = queue_.nextDue();
    if (next && *next <= std::chrono::steady_clock::now()) continue;
    // Any post wakes the wait, so a task posted for an earlier time is not missed.
    if (next) {
      changed_.wait_until(lock, *next);
    } else {
      changed_.wait(lock);
    }
    if (quit_) return;
  }
}

void RealEventLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
}

void RealEventLoop::setWakeHandler(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

}  // namespace toolkit
