#include "lib/ui/presentation/traffic_usage.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <system_error>

#include "base/ascii.h"
#include "lib/ui/l10n/local_formats.h"
#include "lib/utils/text.h"
#include "lib/utils/utf8.h"

namespace app {
namespace {

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct CodePoints {
  std::u32string text;
  explicit CodePoints(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
      auto [c, length] = decodeUtf8At(utf8, i);
      text.push_back(c);
      i += length;
    }
  }
};

double unitFactor(const std::string& unit) {
  constexpr double k = 1024;
  if (unit == "b") return 1;
  if (unit == "kb" || unit == "kib") return k;
  if (unit == "mb" || unit == "mib") return k * k;
  if (unit == "gb" || unit == "gib") return k * k * k;
  if (unit == "tb" || unit == "tib") return k * k * k * k;
  return 1;
}

// Digits, an optional fraction after "." or ",", optional white space and ASCII letters, read
// from `start`; the number's text (with ".") and the lower-case unit when the whole form is there.
std::optional<std::pair<std::string, std::string>> numberWithUnitAt(const std::u32string& text, size_t start) {
  size_t i = start;
  std::string number;
  while (i < text.size() && isDigit(text[i])) number.push_back(static_cast<char>(text[i++]));
  if (number.empty()) return std::nullopt;
  if (i + 1 < text.size() && (text[i] == '.' || text[i] == ',') && isDigit(text[i + 1])) {
    number.push_back('.');
    ++i;
    while (i < text.size() && isDigit(text[i])) number.push_back(static_cast<char>(text[i++]));
  }
  while (i < text.size() && isUnicodeWhiteSpace(text[i])) ++i;
  std::string unit;
  while (i < text.size() && isLetter(text[i])) unit.push_back(static_cast<char>(text[i++] | 0x20));
  if (unit.empty()) return std::nullopt;
  return std::make_pair(number, unit);
}

}  // namespace

std::optional<double> tryParseTraffic(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string lower = quorvel::ToLowerAscii(trimUnicode(text));
  if (lower.find("unlimited") != std::string::npos) return std::nullopt;
  const CodePoints points(lower);
  // The leftmost match: a failure at the start of a run of digits fails inside it too.
  for (size_t start = 0; start < points.text.size(); ++start) {
    if (!isDigit(points.text[start]) || (start > 0 && isDigit(points.text[start - 1]))) continue;
    auto found = numberWithUnitAt(points.text, start);
    if (!found) continue;
    const std::string& number = found->first;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
      // Beyond what a double holds: as large as it gets, or 0 for a tiny fraction.
      const std::string whole = number.substr(0, number.find('.'));
      value = whole.find_first_not_of('0') == std::string::npos ? 0.0 : HUGE_VAL;
    } else if (error != std::errc() || end != number.data() + number.size()) {
      return std::nullopt;
    }
    return value * unitFactor(found->second);
  }
  return std::nullopt;
}

std::optional<double> trafficUsageRatio(const SubscriptionInfo& info) {
  const std::optional<double> usedText = tryParseTraffic(info.trafficUsed);
  const std::optional<double> limitText = tryParseTraffic(info.trafficLimit);
  if (!usedText || !limitText) return std::nullopt;
  double used = *usedText;
  double limit = *limitText;
  if (info.trafficUsedBytes && info.trafficLimitBytes) {
    used = static_cast<double>(*info.trafficUsedBytes);
    limit = static_cast<double>(*info.trafficLimitBytes);
  }
  if (!(limit > 0)) return std::nullopt;
  const double ratio = used / limit;
  if (std::isnan(ratio)) return std::nullopt;
  return std::clamp(ratio, 0.0, 1.0);
}

std::string formatUsagePercent(const AppLocalizations& l10n, double ratio) {
  return localDecimal(l10n, ratio * 100, 1) + "%";
}

}  // namespace app
