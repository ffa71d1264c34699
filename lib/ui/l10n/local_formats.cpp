/*
 * Turns dates, numbers, sizes and durations into text in the language of the given
 * AppLocalizations. The functions that write a date, a decimal or a size branch on writesRussian:
 * English keeps the pattern or text it is given, while Russian goes through a fixed date pattern
 * or russianNumber. Words and unit names come from the string table through tr, so their keys have
 * to exist there. Nothing is kept between calls.
 */
#include "lib/ui/l10n/local_formats.h"

#include <cstdio>

#include "base/ascii.h"
#include "lib/ui/presentation/byte_size_text.h"
#include "lib/utils/text.h"
#include "toolkit/material/date_format.h"

namespace app {

namespace {

constexpr char kRussianDate[] = "d MMMM y";
constexpr char kNoBreakSpace[] = "\u00A0";

// The fields are read as the value holds them, with no time zone conversion, so the caller passes
// a value already in the zone to be shown.
toolkit::DateTimeFields fieldsOf(const DateTime& value) {
  const DateTime::Fields f = value.fields();
  return {int(f.year), f.month, f.day, f.hour, f.minute, f.second};
}

// Digits with an optional '.' or ',' and a fraction, as Russian writes them: the integer part in
// groups of three, a comma before the fraction.
std::string russianNumber(std::string_view digits) {
  std::string integer(digits), fraction;
  if (const auto mark = digits.find_first_of(".,"); mark != std::string_view::npos) {
    integer = std::string(digits.substr(0, mark));
    fraction = std::string(digits.substr(mark + 1));
  }
  // The sign is set aside before grouping; counted as a character, it would turn "-100" into a
  // minus, a space and "100".
  std::string sign;
  if (!integer.empty() && integer.front() == '-') {
    sign = "-";
    integer.erase(0, 1);
  }
  std::string grouped;
  for (std::size_t i = 0; i < integer.size(); ++i) {
    // A space goes in where the digits still to come are a multiple of three: for "1520" that is
    // at i = 1, with three left.
    if (i > 0 && (integer.size() - i) % 3 == 0) grouped += kNoBreakSpace;
    grouped += integer[i];
  }
  return sign + grouped + (fraction.empty() ? "" : "," + fraction);
}

}  // namespace

bool writesRussian(const AppLocalizations& l10n) { return quorvel::ToLowerAscii(l10n.locale.languageCode) == "ru"; }

std::string localDate(const AppLocalizations& l10n, const DateTime& value, std::string_view englishPattern) {
  if (writesRussian(l10n)) return toolkit::DateFormat(kRussianDate, "ru").format(fieldsOf(value));
  return toolkit::DateFormat(std::string(englishPattern), "en").format(fieldsOf(value));
}

std::string localDateTime(const AppLocalizations& l10n, const DateTime& value, std::string_view englishPattern) {
  const std::string time = toolkit::DateFormat("HH:mm").format(fieldsOf(value));
  return localDate(l10n, value, englishPattern) + (writesRussian(l10n) ? ", " : " ") + time;
}

std::string localDecimal(const AppLocalizations& l10n, double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return writesRussian(l10n) ? russianNumber(text) : std::string(text);
}

std::string localSizeText(const AppLocalizations& l10n, const std::string& text) {
  if (!writesRussian(l10n)) return text;
  const std::string trimmed = trimUnicode(text);
  if (quorvel::ToLowerAscii(trimmed) == "unlimited") return l10n.tr("home.status.unlimited");
  static constexpr const char* kUnitKeys[] = {"units.byte", "units.kilobyte", "units.megabyte", "units.gigabyte",
                                              "units.terabyte"};
  // Only a text that is a size from its first to its last code point is rewritten; "12 GB left" is
  // returned as it came.
  const std::u32string points = codePointsOf(trimmed);
  const std::optional<NumberWithUnit> size = numberWithUnitAt(points, 0);
  if (!size || size->end != points.size()) return text;
  const std::optional<int> power = byteUnitPower(size->unit);
  if (!power) return text;
  // The power doubles as the index into kUnitKeys, so the keys must stay in the order of
  // byteUnitPower's 0 to 4: "gib" gives 3, the gigabyte key.
  return russianNumber(size->number) + " " + l10n.tr(kUnitKeys[*power]);
}

std::string localMilliseconds(const AppLocalizations& l10n, int milliseconds) {
  return std::to_string(milliseconds) + " " + l10n.tr("units.millisecond");
}

}  // namespace app
