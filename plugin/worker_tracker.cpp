#include "plugin/worker_tracker.h"

namespace quorvel {

bool WorkerTracker::TryBegin() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closing_) return false;
  ++running_;
  return true;
}

void WorkerTracker::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

bool WorkerTracker::CloseAndWait(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  closing_ = true;
  return idle_.wait_for(lock, bound, [this] { return running_ == 0; });
}

int WorkerTracker::running() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

}  // namespace quorvel
