/*
 * Holds the theme mode and keeps it in the preferences. The constructor starts
 * loadPersistedTheme() and keeps its future in loaded_, while setTheme() changes the mode and
 * tells listeners before it writes. The two can overlap, so userChose_ makes a choice win over a
 * late read. parseMode() and storedName() must agree on the same three words.
 */
#include "lib/ui/providers/theme_provider.h"

#include <optional>
#include <string>

#include "lib/utils/plugin_channel.h"

namespace app {
namespace {

std::optional<toolkit::ThemeMode> parseMode(const std::optional<std::string>& stored) {
  if (stored == "light") return toolkit::ThemeMode::light;
  if (stored == "dark") return toolkit::ThemeMode::dark;
  if (stored == "system") return toolkit::ThemeMode::system;
  // A missing or unknown word gives no mode, so the load leaves mode_ as it is.
  return std::nullopt;
}

}  // namespace

const char* ThemeProvider::storedName(toolkit::ThemeMode mode) {
  switch (mode) {
    case toolkit::ThemeMode::light:
      return "light";
    case toolkit::ThemeMode::dark:
      return "dark";
    case toolkit::ThemeMode::system:
      break;
  }
  return "system";
}

ThemeProvider::ThemeProvider(std::shared_ptr<SharedPreferences> preferences, LogHandler log)
    : preferences_(std::move(preferences)), log_(std::move(log)) {
  loaded_ = loadPersistedTheme();
}

ThemeProvider::~ThemeProvider() { waits_.end(); }

toolkit::Future<void> ThemeProvider::loadPersistedTheme() {
  try {
    auto store = co_await waits_.guard(preferences_->getInstance());
    std::optional<std::string> stored = co_await waits_.guard(store->getString(kThemeModeKey));
    const std::optional<toolkit::ThemeMode> mode = parseMode(stored);
    // The user may have chosen during the two waits above; the stored mode is then dropped.
    // Listeners are not called when it equals the mode in force.
    if (mode && !userChose_ && *mode != mode_) {
      mode_ = *mode;
      notifyListeners();
    }
  } catch (const toolkit::CancelledException&) {
  } catch (...) {
    // The failure ends here, so loaded_ completes normally and the mode stays unchanged.
    if (log_) log_("Loading the theme mode failed: " + describeError(std::current_exception()));
  }
}

toolkit::Future<void> ThemeProvider::setTheme(toolkit::ThemeMode mode) {
  userChose_ = true;
  if (mode == mode_) co_return;
  mode_ = mode;
  notifyListeners();
  co_await persistThemeMode(mode);
}

toolkit::Future<void> ThemeProvider::toggleTheme() {
  return setTheme(mode_ == toolkit::ThemeMode::dark ? toolkit::ThemeMode::light : toolkit::ThemeMode::dark);
}

toolkit::Future<void> ThemeProvider::persistThemeMode(toolkit::ThemeMode mode) {
  auto store = co_await preferences_->getInstance();
  co_await store->setString(kThemeModeKey, storedName(mode));
}

}  // namespace app
