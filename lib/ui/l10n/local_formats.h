// Dates, numbers, sizes and amounts as the interface's language writes them. English keeps the
// forms the screens give; Russian writes the day before the month's name in the genitive
// ("19 декабря 2026"), a decimal comma, no-break spaces between thousands ("1 520,50 ₽") and its
// own units ("12,40 ГБ", "38 мс").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/ui/l10n/app_localizations.h"
#include "lib/utils/date_time.h"

namespace app {

bool writesRussian(const AppLocalizations& l10n);

// The value's own calendar reading (nothing converted): in English with `englishPattern`
// (the toolkit's DateFormat letters or skeletons, "yMMMd"), in Russian "19 декабря 2026".
std::string localDate(const AppLocalizations& l10n, const DateTime& value, std::string_view englishPattern);
// The same with the time of day: English `englishPattern` then " HH:mm", Russian
// "19 декабря 2026, 22:36".
std::string localDateTime(const AppLocalizations& l10n, const DateTime& value, std::string_view englishPattern);

// `value` rounded to `decimals` digits after the point: "1520.50" in English, "1 520,50" in
// Russian.
std::string localDecimal(const AppLocalizations& l10n, double value, int decimals);

// A size as a subscription gives it ("12.40 GB", "1,5 gib", "Unlimited") in the interface's
// words: a number with a unit of bytes gets the language's decimal mark and unit, "unlimited"
// (in any case) the interface's word; any other text stays as it is.
std::string localSizeText(const AppLocalizations& l10n, const std::string& text);

// "38 ms" / "38 мс".
std::string localMilliseconds(const AppLocalizations& l10n, int milliseconds);

}  // namespace app
