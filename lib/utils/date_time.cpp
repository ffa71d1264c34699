#include "lib/utils/date_time.h"

#include <regex>

#include "toolkit/async/clock.h"

namespace app {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kSecondsPerDay = 86'400;

// Days since 1970-01-01 of a proleptic Gregorian date (month and day may overflow).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y += (m - 1) / 12;
  m = (m - 1) % 12 + 1;
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month, day, hour, minute, second, microsecond;
};

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

Civil civilFromMicros(int64_t micros) {
  const int64_t totalSeconds = floorDiv(micros, kMicrosPerSecond);
  const int microsecond = static_cast<int>(micros - totalSeconds * kMicrosPerSecond);
  const int64_t days = floorDiv(totalSeconds, kSecondsPerDay);
  const int64_t secondOfDay = totalSeconds - days * kSecondsPerDay;
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t y = yoe + era * 400 + (m <= 2);
  return {y, m, d, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
          static_cast<int>(secondOfDay % 60), microsecond};
}

int64_t civilToSeconds(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s) {
  return daysFromCivil(y, mo, d) * kSecondsPerDay + h * 3600 + mi * 60 + s;
}

// Offset of local time from UTC at a UTC instant, as the application's clock gives it. Zone
// rules are known only within a limited range of years, so instants outside it take the
// offset at its edge.
int64_t localOffsetSeconds(int64_t utcSeconds) {
  constexpr int64_t kLast = 32'503'679'999;  // 2999-12-31 23:59:59 UTC
  const int64_t clamped = utcSeconds < 0 ? 0 : (utcSeconds > kLast ? kLast : utcSeconds);
  const toolkit::WallTime at{std::chrono::seconds(clamped)};
  return std::chrono::duration_cast<seconds>(toolkit::Clock::current().utcOffsetAt(at)).count();
}

int64_t localCivilToUtcSeconds(int64_t civilSeconds) {
  const int64_t guess = civilSeconds - localOffsetSeconds(civilSeconds);
  return civilSeconds - localOffsetSeconds(guess);
}

DateTime::Instant instantFromMicros(int64_t micros) { return DateTime::Instant(microseconds(micros)); }

std::string pad(int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace

DateTime DateTime::now() {
  return {std::chrono::time_point_cast<microseconds>(toolkit::Clock::current().now()), false};
}

DateTime DateTime::nowUtc() { return now().toUtc(); }

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int microsecond) {
  const int64_t s = civilToSeconds(year, month, day, hour, minute, second);
  return {instantFromMicros(s * kMicrosPerSecond + microsecond), true};
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int microsecond) {
  const int64_t s = localCivilToUtcSeconds(civilToSeconds(year, month, day, hour, minute, second));
  return {instantFromMicros(s * kMicrosPerSecond + microsecond), false};
}

std::optional<DateTime> DateTime::fromSecondsSinceEpochUtc(int64_t value) {
  if (value > kMaxMillisecondsFromEpoch / 1000 || value < -kMaxMillisecondsFromEpoch / 1000) return std::nullopt;
  return DateTime(instantFromMicros(value * kMicrosPerSecond), true);
}

std::optional<DateTime> DateTime::tryParse(std::string_view text) {
  static const std::regex pattern(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, pattern)) return std::nullopt;
  const auto number = [&](int group) -> int64_t {
    return m[group].matched ? std::stoll(m[group].str()) : 0;
  };
  const int64_t year = number(1), month = number(2), day = number(3);
  const int64_t hour = number(4), minute = number(5), second = number(6);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59) return std::nullopt;
  int64_t micros = 0;
  if (m[7].matched) {
    std::string fraction = m[7].str().substr(0, 6);
    fraction.append(6 - fraction.size(), '0');
    micros = std::stoll(fraction);
  }
  int64_t seconds = civilToSeconds(year, month, day, hour, minute, second);
  const bool hasZone = m[8].matched;
  if (hasZone) {
    if (m[9].matched) {
      const int64_t offset = number(10) * 3600 + number(11) * 60;
      seconds -= m[9].str() == "-" ? -offset : offset;
    }
  } else {
    seconds = localCivilToUtcSeconds(seconds);
  }
  const int64_t limit = kMaxMillisecondsFromEpoch / 1000;
  if (seconds > limit || seconds < -limit) return std::nullopt;
  return DateTime(instantFromMicros(seconds * kMicrosPerSecond + micros), hasZone);
}

std::string DateTime::toIso8601() const {
  int64_t micros = instant_.time_since_epoch().count();
  if (!utc_) micros += localOffsetSeconds(floorDiv(micros, kMicrosPerSecond)) * kMicrosPerSecond;
  const Civil c = civilFromMicros(micros);
  std::string out;
  if (c.year >= 0 && c.year <= 9999) {
    out = pad(c.year, 4);
  } else {
    out = (c.year < 0 ? "-" : "+") + pad(c.year, 6);
  }
  out += "-" + pad(c.month, 2) + "-" + pad(c.day, 2) + "T" + pad(c.hour, 2) + ":" + pad(c.minute, 2) + ":" +
         pad(c.second, 2) + "." + pad(c.microsecond / 1000, 3);
  if (c.microsecond % 1000 != 0) out += pad(c.microsecond % 1000, 3);
  if (utc_) out += "Z";
  return out;
}

int DateTime::year() const {
  int64_t micros = instant_.time_since_epoch().count();
  if (!utc_) micros += localOffsetSeconds(floorDiv(micros, kMicrosPerSecond)) * kMicrosPerSecond;
  return static_cast<int>(civilFromMicros(micros).year);
}

int64_t wholeDaysBetween(const DateTime& from, const DateTime& to) {
  return std::chrono::duration_cast<std::chrono::seconds>(to - from).count() / kSecondsPerDay;
}

}  // namespace app
