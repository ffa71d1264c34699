/*
 * Keeps the callbacks of a token and its copies in one state under one mutex. cancel() takes them
 * out one by one, lowest id first, and runs each with the mutex released, so a callback can query
 * the token. reset() drops a callback that still waits.
 */
#include "platform/cancel_token.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace platform {

struct CancelToken::State {
  std::mutex mutex;
  bool cancelled = false;
  unsigned long long nextId = 1;
  std::map<unsigned long long, std::function<void()>> callbacks;
  // Ids start at 1, so 0 means that none is running.
  unsigned long long running = 0;  // id of the callback that cancel() is running
  std::condition_variable finished;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
  std::unique_lock lock(state_->mutex);
  // Only the first call runs callbacks; a later one returns at once, even if the first is still at
  // work.
  if (state_->cancelled) return;
  state_->cancelled = true;
  while (!state_->callbacks.empty()) {
    auto node = state_->callbacks.extract(state_->callbacks.begin());
    state_->running = node.key();
    lock.unlock();
    node.mapped()();
    lock.lock();
    state_->running = 0;
    state_->finished.notify_all();
  }
}

bool CancelToken::isCancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

CancelToken::Registration CancelToken::onCancel(std::function<void()> callback) const {
  Registration registration;
  {
    // The check and the insertion share one lock, so a concurrent cancel() either finds the
    // callback in the map or has already set the flag seen here.
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled) {
      registration.id_ = state_->nextId++;
      state_->callbacks.emplace(registration.id_, std::move(callback));
      registration.state_ = state_;
      return registration;
    }
  }
  callback();
  return registration;
}

void CancelToken::Registration::reset() {
  if (!state_) return;
  // This local reference keeps the mutex alive until the lock is released, even when state_ held
  // the last other one.
  auto state = std::static_pointer_cast<CancelToken::State>(state_);
  std::unique_lock lock(state->mutex);
  state->callbacks.erase(id_);
  // A callback that is running right now finishes before its owner goes away.
  state->finished.wait(lock, [&] { return state->running != id_; });
  state_.reset();
}

CancelToken::Registration& CancelToken::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    id_ = other.id_;
  }
  return *this;
}

CancelToken::Registration::~Registration() { reset(); }

}  // namespace platform
