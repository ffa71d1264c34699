/*
 * Picks the plural category of a count from its digits as text, so a count of any length works
 * without overflow. Russian looks at the last two digits alone; any other language code gets the
 * English rule, where just the value 1 is "one".
 */
#include "lib/ui/l10n/plural_rules.h"

#include <optional>

namespace app::l10n {
namespace {

// The last two digits of a whole number; none for anything else.
std::optional<int> lastTwoDigits(std::string_view count) {
  if (!count.empty() && (count.front() == '-' || count.front() == '+')) count.remove_prefix(1);
  if (count.empty()) return std::nullopt;
  for (char c : count)
    if (c < '0' || c > '9') return std::nullopt;
  // Two digits are enough for Russian, and they keep the value within 0 to 99.
  const std::string_view tail = count.size() > 2 ? count.substr(count.size() - 2) : count;
  int value = 0;
  for (char c : tail) value = value * 10 + (c - '0');
  return value;
}

bool isOne(std::string_view count) {
  const auto last = lastTwoDigits(count);
  if (!last || *last != 1) return false;
  // Leading zeros and a sign still leave one, so "01" and "-1" pass; "101" also ends in 01 but is
  // refused for its first digit.
  for (char c : count.substr(0, count.size() - 1))
    if (c != '0' && c != '-' && c != '+') return false;
  return true;
}

std::string_view russianCategory(int lastTwo) {
  const int last = lastTwo % 10;
  // 11 to 14 take "many" despite their last digit: 21 is "one" and 22 "few", but 11 and 12 are
  // "many".
  const bool teen = lastTwo >= 11 && lastTwo <= 14;
  if (last == 1 && !teen) return "one";
  if (last >= 2 && last <= 4 && !teen) return "few";
  return "many";
}

}  // namespace

std::string_view pluralCategory(std::string_view languageCode, std::string_view count) {
  if (languageCode == "ru") {
    const auto last = lastTwoDigits(count);
    return last ? russianCategory(*last) : "other";
  }
  return isOne(count) ? "one" : "other";
}

}  // namespace app::l10n
