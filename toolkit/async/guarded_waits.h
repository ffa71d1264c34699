#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "toolkit/async/future.h"
#include "toolkit/async/lifetime.h"

namespace toolkit {

// The waits of an owner whose work may outlive it (a service, a provider). Held as a member:
// `co_await waits_.guard(work())` resumes like `co_await work()` while the owner lives. end(), or
// the destructor, abandons every wait in flight: the awaiting coroutines are destroyed on the loop
// without resuming, even when the work's answer never comes, and a later guard() is abandoned at
// once. Use on the loop's thread.
class GuardedWaits {
 public:
  GuardedWaits() = default;
  ~GuardedWaits() { end(); }
  GuardedWaits(const GuardedWaits&) = delete;
  GuardedWaits& operator=(const GuardedWaits&) = delete;

  template <class T>
  Future<T> guard(Future<T> work) {
    Completer<T> result;
    if (ended()) {
      result.abandon();
      return result.future();
    }
    const uint64_t id = ++last_;
    inFlight_[id] = [result] { result.abandon(); };
    work.onComplete([this, alive = lifetime_.token(), result, id](const Future<T>& done) {
      if (!alive.alive()) return;  // abandoned by end()
      inFlight_.erase(id);
      detail::completeFrom(result, *done.state());
    });
    return result.future();
  }

  // As guard(), but an answer that is already there goes on at once, as with `co_await work`,
  // without a turn of the loop: for an owner whose start reads answers held in memory in order.
  template <class T>
  Future<T> guardPending(Future<T> work) {
    if (!ended() && work.isCompleted() && !work.isAbandoned()) return work;
    return guard(std::move(work));
  }

  // Abandons every wait in flight and every later one.
  void end() {
    lifetime_.end();
    auto inFlight = std::move(inFlight_);
    inFlight_.clear();
    for (auto& [id, abandon] : inFlight) abandon();
  }

  bool ended() const { return !lifetime_.alive(); }
  // Dies at end(), with the waits.
  LifetimeToken token() const { return lifetime_.token(); }

 private:
  Lifetime lifetime_;
  std::map<uint64_t, std::function<void()>> inFlight_;
  uint64_t last_ = 0;
};

}  // namespace toolkit
