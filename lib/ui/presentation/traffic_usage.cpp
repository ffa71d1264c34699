/*
 * Reads traffic sizes from text and works out the used share of the limit. tryParseTraffic gives
 * bytes as a double, trafficUsageRatio divides two of them or the exact byte counts, and
 * formatUsagePercent writes the result in the interface's language.
 */
#include "lib/ui/presentation/traffic_usage.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <system_error>

#include "base/ascii.h"
#include "lib/ui/l10n/local_formats.h"
#include "lib/ui/presentation/byte_size_text.h"
#include "lib/utils/text.h"

namespace app {
namespace {

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

// Any letters that name no unit of bytes mean bytes.
double unitFactor(const std::string& unit) { return std::pow(1024.0, byteUnitPower(unit).value_or(0)); }

}  // namespace

// "Used: 1.5 GB" fails at each position up to the 1, then gives 1.5 * 1024^3 = 1610612736.
std::optional<double> tryParseTraffic(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string lower = quorvel::ToLowerAscii(trimUnicode(text));
  if (lower.find("unlimited") != std::string::npos) return std::nullopt;
  const std::u32string points = codePointsOf(lower);
  // The leftmost match: a failure at the start of a run of digits fails inside it too.
  for (size_t start = 0; start < points.size(); ++start) {
    // Starts only at the first digit of a run. The digits after a point form a run of their own,
    // so "1.2.3 gb" fails at 1 and is read as 2.3 gb.
    if (!isDigit(points[start]) || (start > 0 && isDigit(points[start - 1]))) continue;
    const std::optional<NumberWithUnit> found = numberWithUnitAt(points, start);
    if (!found) continue;
    const std::string& number = found->number;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars leaves `value` untouched here, so the result is chosen by whether the whole part
    // has a digit other than 0.
    if (error == std::errc::result_out_of_range) {
      // Beyond what a double holds: as large as it gets, or 0 for a tiny fraction.
      const std::string whole = number.substr(0, number.find('.'));
      value = whole.find_first_not_of('0') == std::string::npos ? 0.0 : HUGE_VAL;
    } else if (error != std::errc() || end != number.data() + number.size()) {
      return std::nullopt;
    }
    return value * unitFactor(found->unit);
  }
  return std::nullopt;
}

std::optional<double> trafficUsageRatio(const SubscriptionInfo& info) {
  const std::optional<double> usedText = tryParseTraffic(info.trafficUsed);
  const std::optional<double> limitText = tryParseTraffic(info.trafficLimit);
  // The texts must read as sizes even when byte counts exist, so a limit of "Unlimited" gives no
  // ratio whatever its count says.
  if (!usedText || !limitText) return std::nullopt;
  double used = *usedText;
  double limit = *limitText;
  if (info.trafficUsedBytes && info.trafficLimitBytes) {
    used = static_cast<double>(*info.trafficUsedBytes);
    limit = static_cast<double>(*info.trafficLimitBytes);
  }
  if (!(limit > 0)) return std::nullopt;
  const double ratio = used / limit;
  // Two sizes too large for a double are both infinite, and their quotient is not a number; clamp
  // would let that through.
  if (std::isnan(ratio)) return std::nullopt;
  return std::clamp(ratio, 0.0, 1.0);
}

std::string formatUsagePercent(const AppLocalizations& l10n, double ratio) {
  return localDecimal(l10n, ratio * 100, 1) + "%";
}

}  // namespace app
