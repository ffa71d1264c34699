/*
 * Delivers the completion of a future to its continuations, through the loop the state was made
 * with or inline without one.
 */
#include "toolkit/async/future.h"

namespace toolkit {

bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancelledException&) {
    return true;
  } catch (...) {
    return false;
  }
}

namespace detail {

void StateBase::addContinuation(Continuation continuation) {
  {
    // Shares the lock with finish(), so a continuation is either queued before completion and
    // taken along, or sees done_ and is scheduled here.
    std::lock_guard lock(mutex_);
    if (!done_) {
      continuations_.push_back(std::move(continuation));
      return;
    }
  }
  std::vector<Continuation> ready;
  ready.push_back(std::move(continuation));
  schedule(std::move(ready));
}

void StateBase::schedule(std::vector<Continuation> ready) {
  if (ready.empty()) return;
  // Keeps the state alive until the batch has run, since onComplete() and unawaited() capture only
  // a raw pointer.
  auto self = shared_from_this();
  auto run = [self, ready = std::move(ready)] {
    bool abandoned = self->abandoned();
    for (const auto& continuation : ready) {
      try {
        if (abandoned && continuation.abandon) {
          continuation.abandon();
        } else {
          continuation.resume();
        }
      } catch (...) {
        // Caught per continuation, so one that throws doesn't stop the rest.
        reportUnhandledError(std::current_exception(), "the continuation of a future");
      }
    }
  };
  if (!loop_) {
    run();
  } else {
    // A gone loop drops the continuations: nothing is resumed.
    loop_->post(std::move(run));
  }
}

}  // namespace detail
}  // namespace toolkit
