/*
 * Turns text keys into text for the locale of the widget tree and fills in their placeholders. The
 * delegate accepts English and Russian and makes one object per loaded locale, which widgets then
 * find through their context. Lookups end in one shared function that takes its tables as a
 * parameter.
 */
#include "lib/l10n/app_localizations.h"

#include <stdexcept>

namespace app {
namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty pattern matches at every position, so the loop below would not end.
  if (from.empty()) return text;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Steps over the inserted text, so a value that contains its own placeholder, such as "{name}"
    // for name, is not replaced again without end.
    at += to.size();
  }
  return text;
}

class AppLocalizationsDelegate : public toolkit::LocalizationsDelegate<AppLocalizations> {
 public:
  bool isSupported(const toolkit::Locale& locale) const override {
    const std::string code = toolkit::canonicalLanguageCode(locale.languageCode);
    return code == "en" || code == "ru";
  }
  std::shared_ptr<AppLocalizations> load(const toolkit::Locale& locale) const override {
    return std::make_shared<AppLocalizations>(locale);
  }
  bool shouldReload(const toolkit::LocalizationsDelegateBase&) const override { return false; }
};

}  // namespace

const AppLocalizations& AppLocalizations::of(toolkit::BuildContext& context) {
  const AppLocalizations* found = toolkit::Localizations::of<AppLocalizations>(context);
  if (found == nullptr) throw std::logic_error("AppLocalizations is not installed above this widget");
  return *found;
}

std::shared_ptr<const toolkit::LocalizationsDelegateBase> AppLocalizations::delegate() {
  static const auto loader = std::make_shared<const AppLocalizationsDelegate>();
  return loader;
}

std::string AppLocalizations::translate(const l10n::StringLookup& strings, const toolkit::Locale& locale,
                                        std::string_view key, const TrParams& params) {
  const std::optional<std::string_view> found = strings.find(toolkit::canonicalLanguageCode(locale.languageCode), key);
  // A key found in no table is shown as it stands.
  std::string text(found.value_or(key));
  // For a parameter count of 3, "{count} servers" becomes "3 servers". Placeholders without a
  // parameter stay in the text.
  for (const auto& [name, value] : params) text = replaceAll(std::move(text), "{" + name + "}", value);
  return text;
}

std::string AppLocalizations::tr(std::string_view key, const TrParams& params) const {
  return translate(l10n::builtInStrings(), locale, key, params);
}

}  // namespace app
