#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "toolkit/async/event_loop.h"
#include "toolkit/async/task_queue.h"

namespace toolkit {

// A loop on virtual time for tests: nothing runs until the test drives it, timed tasks run in
// due-time order and the clock jumps from one due time to the next. Deterministic.
// Becomes the current loop while it lives (unless `makeCurrent` is false).
class VirtualTimeLoop : public EventLoop {
 public:
  explicit VirtualTimeLoop(bool makeCurrent = true);
  ~VirtualTimeLoop() override;

  void post(std::function<void()> fn) override;
  TaskId postDelayed(Duration delay, std::function<void()> fn) override;
  void cancel(TaskId id) override;
  TimePoint now() const override;

  // Moves virtual time forward by `by`, running every task that falls due on the way.
  void advance(Duration by);
  // Called from a task that stands for slow work: the clock moves on by `by` while it runs;
  // what falls due meanwhile runs after it.
  void spend(Duration by);
  // Runs every task due now, including those posted meanwhile; time stands still.
  void runUntilIdle();
  Duration elapsed() const;
  std::size_t pendingTasks() const;

  // For work on real worker threads: runs due tasks and waits (in real time, at most
  // `realTimeout`) for posted ones until `done` holds, which may also be made true by another
  // thread without a post. Returns whether it held.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds realTimeout = std::chrono::seconds(60));

 private:
  bool runOneDue(TimePoint limit);

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  TaskQueue queue_;
  TimePoint start_;
  TimePoint now_;
  bool wasCurrent_;
};

}  // namespace toolkit
