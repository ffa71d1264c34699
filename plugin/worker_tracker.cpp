/*
 * One mutex guards all state, and one condition variable wakes both waiting turns and the closing
 * thread. A turn goes from TakeTurn through AwaitTurn to EndTurn; other work pairs a successful
 * TryBegin with End.
 */
#include "plugin/worker_tracker.h"

namespace quorvel {

std::optional<uint64_t> WorkerTracker::TakeTurn() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closing_) return std::nullopt;
  return next_turn_++;
}

bool WorkerTracker::AwaitTurn(uint64_t turn) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return closing_ || serving_ == turn; });
  if (closing_) return false;
  turn_running_ = true;
  return true;
}

void WorkerTracker::EndTurn(uint64_t turn) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Turns 0, 1 and 2 are out and 1 ends first: it is only noted. When 0 ends, serving_ goes to 1,
  // finds the note and moves on to 2.
  if (turn != serving_) {
    ended_early_.insert(turn);
    return;
  }
  turn_running_ = false;
  ++serving_;
  while (ended_early_.erase(serving_) > 0) ++serving_;
  changed_.notify_all();
}

bool WorkerTracker::TryBegin() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closing_) return false;
  ++running_;
  return true;
}

bool WorkerTracker::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !closing_;
}

void WorkerTracker::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  --running_;
  changed_.notify_all();
}

void WorkerTracker::CloseAndWait(std::chrono::milliseconds warn_after, void (*slow)()) {
  std::unique_lock<std::mutex> lock(mutex_);
  closing_ = true;
  changed_.notify_all();
  if (changed_.wait_for(lock, warn_after, [this] { return Idle(); })) return;
  if (slow != nullptr) {
    // Unlocked so that workers can end while slow runs.
    lock.unlock();
    slow();
    lock.lock();
  }
  changed_.wait(lock, [this] { return Idle(); });
}

}  // namespace quorvel
