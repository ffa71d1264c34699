// The user's theme mode (follow the system, light or dark), kept in the preferences.
#pragma once

#include <memory>

#include "lib/utils/app_log.h"
#include "lib/utils/shared_preferences.h"
#include "toolkit/async/future.h"
#include "toolkit/async/guarded_waits.h"
#include "toolkit/foundation/change_notifier.h"
#include "toolkit/material/theme.h"

namespace app {

inline constexpr char kThemeModeKey[] = "quorvel_theme_mode";

class ThemeProvider : public toolkit::ChangeNotifier {
 public:
  // Starts with the system mode and loads the stored one without waiting.
  explicit ThemeProvider(std::shared_ptr<SharedPreferences> preferences, LogHandler log = appLog);
  ~ThemeProvider() override;

  toolkit::ThemeMode mode() const { return mode_; }
  // Changes the mode, tells the listeners, then stores it; a failing store reaches the caller
  // with the mode already changed.
  toolkit::Future<void> setTheme(toolkit::ThemeMode mode);
  // Dark gives light; light and system give dark.
  toolkit::Future<void> toggleTheme();
  // Completes when the stored mode has been read (or the read failed).
  toolkit::Future<void> loaded() const { return loaded_; }

  static const char* storedName(toolkit::ThemeMode mode);

 private:
  toolkit::Future<void> loadPersistedTheme();
  toolkit::Future<void> persistThemeMode(toolkit::ThemeMode mode);

  std::shared_ptr<SharedPreferences> preferences_;
  LogHandler log_;
  toolkit::ThemeMode mode_ = toolkit::ThemeMode::system;
  // Set by the first setTheme: a stored mode read later no longer counts.
  bool userChose_ = false;
  toolkit::GuardedWaits waits_;  // the load ends with this provider
  toolkit::Future<void> loaded_;
};

}  // namespace app
