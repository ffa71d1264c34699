/*
 * Opens the preference store on demand and hands it to later callers. getInstance answers from the
 * recorded store, then from the opening under way, and starts another only when there is none or
 * the last one failed.
 */
#include "lib/utils/shared_preferences.h"

#include <stdexcept>

namespace app {

using StoreFuture = toolkit::Future<std::shared_ptr<platform::PreferenceStore>>;

std::shared_ptr<SharedPreferences> SharedPreferences::of(std::shared_ptr<platform::PreferenceStore> store) {
  auto shared = std::make_shared<SharedPreferences>([store] { return StoreFuture::value(store); });
  // Recorded at once, so getInstance and openedStore answer without running the opener.
  shared->state_->store = std::move(store);
  return shared;
}

StoreFuture SharedPreferences::openAndRecord(std::shared_ptr<State> state, StoreFuture opening) {
  std::shared_ptr<platform::PreferenceStore> store = co_await opening;
  state->store = store;
  co_return store;
}

StoreFuture SharedPreferences::getInstance() {
  if (state_->store) return StoreFuture::value(state_->store);
  if (!state_->opening || state_->opening->hasError()) {
    if (!open_) return StoreFuture::error(std::make_exception_ptr(std::logic_error("No preference store to open")));
    StoreFuture opening;
    try {
      opening = open_();
    } catch (...) {
      // Nothing is recorded on a throw, so the next call runs the opener again.
      return StoreFuture::error(std::current_exception());
    }
    state_->opening = openAndRecord(state_, std::move(opening));
  }
  return *state_->opening;
}

}  // namespace app
