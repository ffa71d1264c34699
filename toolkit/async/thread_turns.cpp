/*
 * Lines up threads by number: takeTurn() hands out places, awaitTurn() blocks until `serving_`
 * reaches the place, and endTurn() moves `serving_` on. One mutex guards all state and one
 * condition variable serves both the waiting turns and closeAndWait().
 */
#include "toolkit/async/thread_turns.h"

namespace toolkit {

std::optional<uint64_t> ThreadTurns::takeTurn() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closing_) return std::nullopt;
  return nextTurn_++;
}

bool ThreadTurns::awaitTurn(uint64_t turn) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return closing_ || serving_ == turn; });
  if (closing_) return false;
  turnRunning_ = true;
  return true;
}

void ThreadTurns::endTurn(uint64_t turn) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (turn != serving_) {
    // With 0 being served, ended places 1 and 2 are kept here; when 0 ends, `serving_` steps over
    // them to 3.
    endedEarly_.insert(turn);
    return;
  }
  turnRunning_ = false;
  ++serving_;
  while (endedEarly_.erase(serving_) > 0) ++serving_;
  changed_.notify_all();
}

bool ThreadTurns::tryBegin() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closing_) return false;
  ++running_;
  return true;
}

bool ThreadTurns::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !closing_;
}

void ThreadTurns::end() {
  std::lock_guard<std::mutex> lock(mutex_);
  --running_;
  changed_.notify_all();
}

void ThreadTurns::closeAndWait(std::chrono::milliseconds warnAfter, void (*slow)()) {
  std::unique_lock<std::mutex> lock(mutex_);
  closing_ = true;
  changed_.notify_all();
  if (changed_.wait_for(lock, warnAfter, [this] { return idle(); })) return;
  if (slow != nullptr) {
    // Unlocked during the call, since running work needs the mutex to end.
    lock.unlock();
    slow();
    lock.lock();
  }
  changed_.wait(lock, [this] { return idle(); });
}

}  // namespace toolkit
