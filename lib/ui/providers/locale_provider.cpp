/*
 * Keeps the interface language in step with the preference store. init() looks for a stored code
 * under the current key, then the legacy one, and otherwise detects a language;
 * useDetectedLocale() reaches the same loaded state without the store. setLocale() saves a choice
 * but applies it even if saving fails. Waits on the store go through waits_, which ends with the
 * provider.
 */
#include "lib/ui/providers/locale_provider.h"

#include "lib/utils/plugin_channel.h"

namespace app {

// Must stay non-empty with English first: detectPreferredLocale() falls back to front().
const std::vector<toolkit::Locale>& LocaleProvider::supportedLocales() {
  static const std::vector<toolkit::Locale> locales{{"en", ""}, {"ru", ""}};
  return locales;
}

LocaleProvider::LocaleProvider(std::shared_ptr<SharedPreferences> preferences,
                               std::function<toolkit::Locale()> platformLocale, LogHandler log)
    : preferences_(std::move(preferences)), platformLocale_(std::move(platformLocale)), log_(std::move(log)) {}

LocaleProvider::~LocaleProvider() { waits_.end(); }

// The waits end before the base class is disposed, because init() and setLocale() call
// notifyListeners() after them.
void LocaleProvider::dispose() {
  waits_.end();
  ChangeNotifier::dispose();
}

// Only the language code is compared, so a Russian system gives {"ru", ""} whatever its country. A
// missing callback counts as English, and one that throws is logged and ends at the fallback.
toolkit::Locale LocaleProvider::detectPreferredLocale() const {
  try {
    const toolkit::Locale system = platformLocale_ ? platformLocale_() : toolkit::Locale{"en", ""};
    const std::string code = toolkit::canonicalLanguageCode(system.languageCode);
    for (const toolkit::Locale& supported : supportedLocales()) {
      if (supported.languageCode == code) return supported;
    }
  } catch (...) {
    if (log_) log_("Reading the system's language failed, using English: " + describeError(std::current_exception()));
  }
  return supportedLocales().front();
}

// Only a PreferenceException becomes "none"; other failures pass through to the caller.
toolkit::Future<std::optional<std::string>> LocaleProvider::readCode(std::shared_ptr<platform::PreferenceStore> store,
                                                                     std::string key) {
  std::optional<std::string> code;
  bool wrongType = false;
  try {
    code = co_await waits_.guard(store->getString(key));
  } catch (const platform::PreferenceException&) {
    wrongType = true;
  }
  if (wrongType && log_) log_("The stored language (" + key + ") is not a language code; it counts as none");
  co_return code;
}

toolkit::Future<void> LocaleProvider::init() {
  std::shared_ptr<platform::PreferenceStore> store = co_await waits_.guard(preferences_->getInstance());
  std::optional<std::string> code = co_await readCode(store, kLocaleCodeKey);
  // Remembers what the current key held before the legacy key is tried. With nothing there and
  // "ru" under the legacy key, the two differ and "ru" is copied forward; with "ru" already there,
  // nothing is written.
  const std::optional<std::string> current = code;
  if (!code) code = co_await readCode(store, kLegacyLocaleCodeKey);
  if (code && !code->empty()) {
    hasUserChoice_ = true;
    locale_ = toolkit::Locale{*code, ""};
    // The choice was read: a failed copy under the current key does not undo it.
    if (current != code) {
      std::exception_ptr failure;
      try {
        co_await waits_.guard(store->setString(kLocaleCodeKey, *code));
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure && log_) log_("Saving the interface language failed: " + describeError(failure));
    }
  } else {
    hasUserChoice_ = false;
    // A detected language is not stored, so the next start without a choice detects again.
    locale_ = detectPreferredLocale();
  }
  isLoaded_ = true;
  notifyListeners();
}

void LocaleProvider::useDetectedLocale() {
  hasUserChoice_ = false;
  locale_ = detectPreferredLocale();
  isLoaded_ = true;
  notifyListeners();
}

toolkit::Future<void> LocaleProvider::setLocale(toolkit::Locale locale) {
  std::exception_ptr failure;
  std::shared_ptr<platform::PreferenceStore> store;
  std::optional<std::string> stored;
  try {
    store = co_await waits_.guard(preferences_->getInstance());
    stored = co_await readCode(store, kLocaleCodeKey);
  } catch (...) {
    failure = std::current_exception();
  }
  // Compared before locale_ is overwritten. Picking "en" while "en" was merely detected gives same
  // == true but stored is empty, so the choice is still written; only a matching stored code skips
  // the write.
  const bool same = locale_ == locale;
  locale_ = locale;
  if (!failure && !(same && stored == locale.languageCode)) {
    try {
      co_await waits_.guard(store->setString(kLocaleCodeKey, locale.languageCode));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure && log_) log_("Saving the interface language failed: " + describeError(failure));
  hasUserChoice_ = true;
  isLoaded_ = true;
  notifyListeners();
  // The language is in force for this run; the caller learns that it was not kept.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace app
