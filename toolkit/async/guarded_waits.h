#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "toolkit/async/future.h"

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
    if (waits_->ended) {
      result.abandon();
      return result.future();
    }
    const uint64_t id = ++waits_->last;
    waits_->inFlight[id] = [result] { result.abandon(); };
    std::weak_ptr<Waits> waits = waits_;
    work.onComplete([waits, result, id](const Future<T>& done) {
      auto live = waits.lock();
      if (!live || live->ended) return;  // abandoned by end()
      live->inFlight.erase(id);
      detail::completeFrom(result, *done.state());
    });
    return result.future();
  }

  // Abandons every wait in flight and every later one.
  void end() {
    waits_->ended = true;
    auto inFlight = std::move(waits_->inFlight);
    waits_->inFlight.clear();
    for (auto& [id, abandon] : inFlight) abandon();
  }

  bool ended() const { return waits_->ended; }

 private:
  struct Waits {
    std::map<uint64_t, std::function<void()>> inFlight;
    uint64_t last = 0;
    bool ended = false;
  };
  std::shared_ptr<Waits> waits_ = std::make_shared<Waits>();
};

}  // namespace toolkit
