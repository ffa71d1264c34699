#include "toolkit/async/sequenced_queue.h"

namespace toolkit {

SequencedQueue::~SequencedQueue() {
  state_->closed = true;
  std::deque<Entry> waiting = std::move(state_->waiting);
  state_->waiting.clear();
  std::function<void()> abandonRunning = std::move(state_->abandonRunning);
  state_->abandonRunning = nullptr;
  if (abandonRunning) abandonRunning();
  for (Entry& entry : waiting) entry.abandon();
}

void SequencedQueue::add(Entry entry) {
  state_->waiting.push_back(std::move(entry));
  const std::shared_ptr<State> state = state_;  // the work may destroy the queue
  startNext(state);
}

void SequencedQueue::startNext(const std::shared_ptr<State>& state) {
  if (state->closed || state->running || state->waiting.empty()) return;
  Entry entry = std::move(state->waiting.front());
  state->waiting.pop_front();
  state->running = true;
  state->abandonRunning = std::move(entry.abandon);
  // The work may give the queue more work or destroy it; its answer comes through the loop.
  entry.start();
}

void SequencedQueue::finished(const std::shared_ptr<State>& state) {
  state->running = false;
  state->abandonRunning = nullptr;
  startNext(state);
}

}  // namespace toolkit
