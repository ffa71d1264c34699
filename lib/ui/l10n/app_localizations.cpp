/*
 * Turns a text key into the text shown in the user's language. The delegate makes one object per
 * locale, widgets fetch it with of(), and tr() looks the key up in the built-in strings, picks the
 * plural form and fills in the {name} placeholders. An unknown key is shown as itself.
 */
#include "lib/ui/l10n/app_localizations.h"

#include <algorithm>
#include <stdexcept>

#include "lib/ui/l10n/plural_rules.h"

namespace app {
namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty search text matches everywhere, and the loop would never end.
  if (from.empty()) return text;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Skips the inserted text, so a value that contains `from` is not replaced again.
    at += to.size();
  }
  return text;
}

// The form of a counted text that its count takes in `languageCode`; the entry's own text
// when the count is not given or the form is missing.
std::string_view textFor(const l10n::StringEntry& entry, std::string_view languageCode, const TrParams& params) {
  if (entry.forms.empty()) return entry.text;
  const auto counted = std::find_if(params.begin(), params.end(),
                                    [&](const auto& param) { return param.first == entry.countedBy; });
  if (counted == params.end()) return entry.text;
  const std::string_view category = l10n::pluralCategory(languageCode, counted->second);
  // If the category is "few", the form marked "few" is used.
  for (const l10n::PluralForm& form : entry.forms)
    if (form.category == category) return form.text;
  return entry.text;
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
  // The strings are built in, so a new delegate has nothing different to load.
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
  std::string_view language;
  const l10n::StringEntry* found = strings.find(toolkit::canonicalLanguageCode(locale.languageCode), key, &language);
  // The plural rule follows the language the lookup reports, not the one requested.
  std::string text(found != nullptr ? textFor(*found, language, params) : key);
  // "Left: {n}" with n = "3" becomes "Left: 3"; placeholders without a parameter stay.
  for (const auto& [name, value] : params) text = replaceAll(std::move(text), "{" + name + "}", value);
  return text;
}

std::string AppLocalizations::tr(std::string_view key, const TrParams& params) const {
  return translate(l10n::builtInStrings(), locale, key, params);
}

}  // namespace app
