// The application's string table and its lookup: every visible text is a dotted key
// ("home.smartConnect.label") turned into English or Russian text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/ui/l10n/string_tables.h"
#include "toolkit/material/localizations.h"

namespace app {

// Placeholder name and value, replaced in this order.
using TrParams = std::vector<std::pair<std::string, std::string>>;

class AppLocalizations {
 public:
  explicit AppLocalizations(toolkit::Locale locale) : locale(std::move(locale)) {}

  // The instance of the nearest localisation scope; throws std::logic_error when the
  // application's loader is not installed above `context`.
  static const AppLocalizations& of(toolkit::BuildContext& context);
  // The loader the root component installs ahead of the toolkit's own.
  static std::shared_ptr<const toolkit::LocalizationsDelegateBase> delegate();

  // The text of `key` in this language, else in English, else the key itself (of a counted
  // text, the form that its counted parameter's value takes); then every "{name}" of each
  // parameter, in order, replaced by its value.
  std::string tr(std::string_view key, const TrParams& params = {}) const;
  // The same lookup in other tables.
  static std::string translate(const l10n::StringLookup& strings, const toolkit::Locale& locale, std::string_view key,
                               const TrParams& params);

  const toolkit::Locale locale;
};

}  // namespace app
