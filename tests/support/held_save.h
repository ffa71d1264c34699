// A save of the preference store held on its worker thread until the test lets it go, for what
// must go on meanwhile (a slow disk, a scanner holding the file). Header only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvel_test {

class HeldSave {
 public:
  // A held save goes on by itself after this long, so that a test whose loop thread got stuck
  // behind it still ends (and fails on releasedByBound).
  static constexpr std::chrono::seconds kBound{60};

  // The function to give FilePreferenceStore::open: it waits while a hold is on.
  std::function<void()> hook() {
    return [state = state_] {
      std::unique_lock lock(state->mutex);
      if (!state->holding) return;
      state->saving = true;
      state->changed.notify_all();
      if (!state->changed.wait_for(lock, kBound, [&] { return !state->holding; })) {
        state->releasedByBound = true;
        state->holding = false;
      }
      state->saving = false;
      state->changed.notify_all();
    };
  }

  // Saves that start from now on wait in the hook until release().
  void hold() {
    std::lock_guard lock(state_->mutex);
    state_->holding = true;
  }
  void release() {
    std::lock_guard lock(state_->mutex);
    state_->holding = false;
    state_->changed.notify_all();
  }
  // Until a save waits in the hook (false when none did within the bound).
  bool waitUntilHeld() {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, kBound, [&] { return state_->saving; });
  }
  // A held save went on by itself: nobody released it in time.
  bool releasedByBound() const {
    std::lock_guard lock(state_->mutex);
    return state_->releasedByBound;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool saving = false;
    bool releasedByBound = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quorvel_test
