#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "toolkit/async/future.h"

namespace toolkit {

// Asynchronous work that runs one at a time, in the order it was given: `co_await
// queue.run(work)` calls `work` (which returns a Future) once every work given before has ended,
// and resumes like `co_await work()`. A failed or abandoned work lets the next one start. The
// queue keeps `work` alive until its future completes, so a coroutine lambda may capture.
//
// When the queue is destroyed, the works still waiting are never called and the answer of the one
// running is no longer passed on: everyone awaiting them is abandoned (their coroutines are
// destroyed on the loop without resuming, see Future). Neither they nor the running work's later
// answer touch the destroyed queue. Use on the loop's thread.
class SequencedQueue {
 public:
  SequencedQueue() = default;
  ~SequencedQueue();
  SequencedQueue(const SequencedQueue&) = delete;
  SequencedQueue& operator=(const SequencedQueue&) = delete;

  template <class F, class R = typename std::invoke_result_t<F&>::value_type>
  Future<R> run(F work);

  // Nothing runs and nothing waits.
  bool idle() const { return !state_->running && state_->waiting.empty(); }

 private:
  struct Entry {
    std::function<void()> start;
    std::function<void()> abandon;
  };
  // Shared with the answers of running work, which may come after the queue is gone.
  struct State {
    std::deque<Entry> waiting;
    std::function<void()> abandonRunning;
    bool running = false;
    bool closed = false;
  };
  void add(Entry entry);
  static void startNext(const std::shared_ptr<State>& state);
  static void finished(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

template <class F, class R>
Future<R> SequencedQueue::run(F work) {
  Completer<R> result;
  auto owned = std::make_shared<F>(std::move(work));
  std::weak_ptr<State> queue = state_;
  Entry entry;
  entry.abandon = [result] { result.abandon(); };
  entry.start = [owned, result, queue] {
    Future<R> answer;
    try {
      answer = (*owned)();
      if (!answer.valid()) throw std::logic_error("The queued work returned no future");
    } catch (...) {
      answer = Future<R>::error(std::current_exception());
    }
    answer.onComplete([owned, result, queue](const Future<R>& done) {
      auto state = queue.lock();
      if (!state || state->closed) return;  // abandoned with the queue
      detail::completeFrom(result, *done.state());
      finished(state);
    });
  };
  add(std::move(entry));
  return result.future();
}

}  // namespace toolkit
