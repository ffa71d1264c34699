// The application's one preference store, opened on first use and then shared by everything
// that reads or writes preferences.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/preferences.h"
#include "toolkit/async/future.h"

namespace app {

class SharedPreferences {
 public:
  using Open = std::function<toolkit::Future<std::shared_ptr<platform::PreferenceStore>>()>;

  explicit SharedPreferences(Open open) : open_(std::move(open)), state_(std::make_shared<State>()) {}
  // A store that is already open.
  static std::shared_ptr<SharedPreferences> of(std::shared_ptr<platform::PreferenceStore> store);

  // The store. Callers while it opens share one opening; a failed one fails them and the next
  // call tries again.
  toolkit::Future<std::shared_ptr<platform::PreferenceStore>> getInstance();
  // From now on `store` answers (a run whose own store cannot be opened keeps its values in
  // memory).
  void fallBackTo(std::shared_ptr<platform::PreferenceStore> store) { state_->store = std::move(store); }
  // The store once it has opened, else none. Set before any caller of getInstance resumes.
  std::shared_ptr<platform::PreferenceStore> openedStore() const { return state_->store; }

 private:
  // Shared with the opening under way, which may end after this object.
  struct State {
    std::shared_ptr<platform::PreferenceStore> store;
    std::optional<toolkit::Future<std::shared_ptr<platform::PreferenceStore>>> opening;
  };
  // Records the store before anyone waiting for the opening resumes.
  static toolkit::Future<std::shared_ptr<platform::PreferenceStore>> openAndRecord(
      std::shared_ptr<State> state, toolkit::Future<std::shared_ptr<platform::PreferenceStore>> opening);

  Open open_;
  std::shared_ptr<State> state_;
};

}  // namespace app
