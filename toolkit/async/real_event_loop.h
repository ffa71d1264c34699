#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "toolkit/async/event_loop.h"
#include "toolkit/async/task_queue.h"

namespace toolkit {

// The loop on the steady clock. Either run() drives it on its own thread until quit(), or a
// message-loop driver calls runDueTasks() and sleeps until the returned time or until the wake
// handler tells it that a task was posted.
class RealEventLoop : public EventLoop {
 public:
  RealEventLoop();
  ~RealEventLoop() override;

  void post(std::function<void()> fn) override;
  TaskId postDelayed(Duration delay, std::function<void()> fn) override;
  void cancel(TaskId id) override;
  TimePoint now() const override;

  void run();
  void quit();  // any thread

  // Runs the tasks that were due and posted when it was called (not those that fall due or are
  // posted while it runs); returns when the next one falls due, if any (possibly already).
  std::optional<TimePoint> runDueTasks();
  // Called on the posting thread after every post; keep it short and thread-safe.
  void setWakeHandler(std::function<void()> wake);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  TaskQueue queue_;
  std::function<void()> wake_;
  bool quit_ = false;
};

}  // namespace toolkit
