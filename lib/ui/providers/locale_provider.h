// The user-interface language: restored from the preferences (or detected from the system's
// language at the first start) and changed by the user's choice, which is stored. A stored value
// that is not a text counts as none, and the next choice replaces it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/utils/app_log.h"
#include "lib/utils/shared_preferences.h"
#include "toolkit/async/future.h"
#include "toolkit/async/guarded_waits.h"
#include "toolkit/foundation/change_notifier.h"
#include "toolkit/material/localizations.h"

namespace app {

inline constexpr char kLocaleCodeKey[] = "quorvel_locale_code";
// Written by the product under its former name; read only while the current key is absent.
inline constexpr char kLegacyLocaleCodeKey[] = "telmora_locale_code";

class LocaleProvider : public toolkit::ChangeNotifier {
 public:
  // English, then Russian.
  static const std::vector<toolkit::Locale>& supportedLocales();

  // `platformLocale` gives the system's primary language (it may throw).
  LocaleProvider(std::shared_ptr<SharedPreferences> preferences, std::function<toolkit::Locale()> platformLocale,
                 LogHandler log = appLog);
  ~LocaleProvider() override;

  // The language, as a language code without country; none until loaded.
  const std::optional<toolkit::Locale>& locale() const { return locale_; }
  bool isLoaded() const { return isLoaded_; }
  // The language comes from a stored or explicit choice, not from detection.
  bool hasUserChoice() const { return hasUserChoice_; }

  // Restores the stored language (the legacy key is copied forward) or detects one. A failure
  // of the preference store reaches the caller.
  toolkit::Future<void> init();
  // After a failed init: the detected language, no user choice, loaded.
  void useDetectedLocale();
  // Makes `locale` current and stores it. Listeners are told even when the store fails; the
  // failure is logged, never passed on.
  toolkit::Future<void> setLocale(toolkit::Locale locale);

  // The first supported locale of the system's language, else English.
  toolkit::Locale detectPreferredLocale() const;

  void dispose() override;

 private:
  // The code under `key`; none when it is missing or not a text (logged).
  toolkit::Future<std::optional<std::string>> readCode(std::shared_ptr<platform::PreferenceStore> store, std::string key);

  std::shared_ptr<SharedPreferences> preferences_;
  std::function<toolkit::Locale()> platformLocale_;
  LogHandler log_;
  std::optional<toolkit::Locale> locale_;
  bool isLoaded_ = false;
  bool hasUserChoice_ = false;
  // Every wait of the loads and stores: they end with this provider.
  toolkit::GuardedWaits waits_;
};

}  // namespace app
