/*
 * Removal works in two steps: an entry is flagged first and erased only while no round runs, since
 * a running round walks the vector by index. Nested rounds share one counter, and whichever brings
 * it back to zero sweeps out the flagged entries.
 */
#include "toolkit/foundation/change_notifier.h"

#include <algorithm>

namespace toolkit {

ListenerId ChangeNotifier::addListener(std::function<void()> listener) {
  // An id is used up even after disposal, when nothing is stored.
  ListenerId id = nextId_++;
  if (!disposed_) listeners_.push_back({id, std::move(listener)});
  return id;
}

void ChangeNotifier::removeListener(ListenerId id) {
  for (auto& entry : listeners_) {
    if (entry.id == id) entry.removed = true;
  }
  if (notifying_ == 0) {
    std::erase_if(listeners_, [](const Entry& e) { return e.removed; });
  }
}

bool ChangeNotifier::hasListeners() const {
  return std::any_of(listeners_.begin(), listeners_.end(), [](const Entry& e) { return !e.removed; });
}

void ChangeNotifier::notifyListeners() {
  if (disposed_) return;
  ++notifying_;
  // Ids only grow, so the round covers the listeners present when it began.
  ListenerId last = nextId_;
  // With ids 1 and 2 stored, last is 3; a listener added mid-round gets id 3 and is skipped.
  for (std::size_t i = 0; i < listeners_.size(); ++i) {
    if (listeners_[i].removed || listeners_[i].id >= last) continue;
    auto fn = listeners_[i].fn;  // the vector may grow during the call
    fn();
    if (disposed_) break;
  }
  if (--notifying_ == 0) {
    std::erase_if(listeners_, [](const Entry& e) { return e.removed; });
  }
}

void ChangeNotifier::dispose() {
  disposed_ = true;
  for (auto& entry : listeners_) entry.removed = true;
  if (notifying_ == 0) listeners_.clear();
}

}  // namespace toolkit
