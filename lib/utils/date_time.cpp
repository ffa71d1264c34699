/*
 * Converts between instants, counted in microseconds from 1970, and calendar fields in UTC or
 * local time, and reads and writes ISO-8601 text. Calendar arithmetic works on whole days in eras
 * of 400 years; local time uses the same arithmetic with the clock's UTC offset added or taken
 * away. Parsing runs a scanner over the text into DateFields, whose ranges are checked only after
 * the form has matched. Writing goes the other way, from the instant through civilFromMicros.
 */
#include "lib/utils/date_time.h"

#include <algorithm>

#include "toolkit/async/clock.h"

namespace app {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kSecondsPerDay = 86'400;

// Days since 1970-01-01 of a proleptic Gregorian date (month and day may overflow).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Carries surplus months into the year: month 14 of 2023 becomes month 2 of 2024.
  y += (m - 1) / 12;
  m = (m - 1) % 12 + 1;
  // Years start on 1 March here, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Rounds down below zero too: year -1 belongs to era -1, where plain division would give era 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The term with 153 gives the days before the month, counted from March: 0 for March, 31 for
  // April, 61 for May. The day is only added, so a surplus day runs into the next month.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days. 1970-01-01 lies in era 4 at day 135080, and 4 * 146097 + 135080 =
  // 719468, so that date comes out as 0.
  return era * 146097 + doe - 719468;
}

using Civil = DateTime::Fields;

// Division rounded down: floorDiv(-1, 1000000) is -1, where plain division gives 0. Instants
// before 1970 need this to get a time of day that is not negative.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

Civil civilFromMicros(int64_t micros) {
  const int64_t totalSeconds = floorDiv(micros, kMicrosPerSecond);
  // In 0 to 999999 because the seconds were rounded down: -1 microsecond is second -1 plus 999999.
  const int microsecond = static_cast<int>(micros - totalSeconds * kMicrosPerSecond);
  const int64_t days = floorDiv(totalSeconds, kSecondsPerDay);
  const int64_t secondOfDay = totalSeconds - days * kSecondsPerDay;
  // From here on the steps of daysFromCivil are undone, again with years that start in March.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Removes the leap days before dividing by 365. The last term keeps the final day of an era,
  // 146096, in year 399: without it 146000 / 365 would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t y = yoe + era * 400 + (m <= 2);
  return {y, m, d, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
          static_cast<int>(secondOfDay % 60), microsecond};
}

// Checks no ranges; hour 24 simply lands on midnight of the next day.
int64_t civilToSeconds(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s) {
  return daysFromCivil(y, mo, d) * kSecondsPerDay + h * 3600 + mi * 60 + s;
}

// Offset of local time from UTC at a UTC instant, as the application's clock gives it. Zone
// rules are known only within a limited range of years, and the clock's instants end in 2262
// (signed nanoseconds), so instants outside that range take the offset at its edge.
int64_t localOffsetSeconds(int64_t utcSeconds) {
  constexpr int64_t kLastZoneRule = 32'503'679'999;  // 2999-12-31 23:59:59 UTC
  constexpr int64_t kLastWallTime =
      std::chrono::duration_cast<seconds>(toolkit::WallTime::duration::max()).count() - kSecondsPerDay;
  constexpr int64_t kLast = std::min(kLastZoneRule, kLastWallTime);
  // Instants before 1970 take the offset at the epoch.
  const int64_t clamped = utcSeconds < 0 ? 0 : (utcSeconds > kLast ? kLast : utcSeconds);
  const toolkit::WallTime at{std::chrono::seconds(clamped)};
  return std::chrono::duration_cast<seconds>(toolkit::Clock::current().utcOffsetAt(at)).count();
}

// The offset depends on the UTC instant that is being sought. The first lookup treats the civil
// time as UTC to get a guess, the second takes the offset at that guess. At a steady +03:00, 12:00
// gives 09:00 both times; near a change of offset the second lookup decides.
int64_t localCivilToUtcSeconds(int64_t civilSeconds) {
  const int64_t guess = civilSeconds - localOffsetSeconds(civilSeconds);
  return civilSeconds - localOffsetSeconds(guess);
}

DateTime::Instant instantFromMicros(int64_t micros) { return DateTime::Instant(microseconds(micros)); }

// Drops the sign, which toIso8601 writes itself, and leaves longer numbers uncut.
std::string pad(int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}


size_t countDigits(std::string_view text, size_t from) {
  size_t n = 0;
  while (from + n < text.size() && text[from + n] >= '0' && text[from + n] <= '9') ++n;
  return n;
}

// The fields of a date text that matched the accepted form; checked only in toDateTime.
struct DateFields {
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, micros = 0;
  bool hasZone = false;
  int64_t zoneOffsetSeconds = 0;

  std::optional<DateTime> toDateTime() const {
    // Coarse limits only; what passes them rolls over, so 2023-02-30 becomes 2023-03-02 and hour
    // 24 the next day.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59) return std::nullopt;
    int64_t seconds = civilToSeconds(year, month, day, hour, minute, second);
    seconds = hasZone ? seconds - zoneOffsetSeconds : localCivilToUtcSeconds(seconds);
    const int64_t limit = DateTime::kMaxMillisecondsFromEpoch / 1000;
    // Tested before scaling: the limit of 8'640'000'000'000 seconds is 8.64e18 microseconds, which
    // still fits int64_t.
    if (seconds > limit || seconds < -limit) return std::nullopt;
    return DateTime(instantFromMicros(seconds * kMicrosPerSecond + micros), hasZone);
  }
};

// Reads text left to right; every step either takes what it names or leaves the position.
class DateScanner {
 public:
  DateScanner(std::string_view text, size_t pos) : text_(text), pos_(pos) {}
  bool atEnd() const { return pos_ == text_.size(); }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
    return false;
  }
  bool takeAny(std::string_view set) {
    if (pos_ < text_.size() && set.find(text_[pos_]) != std::string_view::npos) return ++pos_, true;
    return false;
  }
  // Gives '\0' past the end, which matches none of the separators, signs or digits asked for.
  char peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  std::optional<int64_t> twoDigits() {
    if (countDigits(text_, pos_) < 2) return std::nullopt;
    const int64_t value = (text_[pos_] - '0') * 10 + (text_[pos_ + 1] - '0');
    pos_ += 2;
    return value;
  }
  // An optional separator, then two digits; nothing is taken when the digits are not there.
  std::optional<int64_t> twoDigitsAfterOptional(char separator) {
    const size_t skip = peek() == separator ? 1 : 0;
    if (countDigits(text_, pos_ + skip) < 2) return std::nullopt;
    pos_ += skip;
    return twoDigits();
  }
  std::string_view digits() {
    const size_t n = countDigits(text_, pos_);
    const std::string_view run = text_.substr(pos_, n);
    pos_ += n;
    return run;
  }

 private:
  std::string_view text_;
  size_t pos_;
};

// Exactly six digits count: "5" gives 500000, and digits after the sixth are cut, not rounded.
int64_t microsFromFraction(std::string_view digits) {
  int64_t micros = 0;
  for (size_t i = 0; i < 6; ++i) micros = micros * 10 + (i < digits.size() ? digits[i] - '0' : 0);
  return micros;
}

// Everything after a year that ends at `yearEnd`, when the whole rest has the accepted form.
std::optional<DateFields> readAfterYear(std::string_view text, size_t yearEnd) {
  DateScanner scan(text, yearEnd);
  DateFields f;
  scan.take('-');
  auto month = scan.twoDigits();
  if (!month) return std::nullopt;
  scan.take('-');
  auto day = scan.twoDigits();
  if (!day) return std::nullopt;
  f.month = *month;
  f.day = *day;
  if (scan.atEnd()) return f;
  if (!scan.takeAny(" T")) return std::nullopt;
  auto hour = scan.twoDigits();
  if (!hour) return std::nullopt;
  f.hour = *hour;
  // Missing minutes or seconds stay 0, and seconds are looked for only after minutes.
  if (auto minute = scan.twoDigitsAfterOptional(':')) {
    f.minute = *minute;
    if (auto second = scan.twoDigitsAfterOptional(':')) {
      f.second = *second;
      // A point or comma without a digit after it is not taken, and the text then fails at the
      // zone.
      if ((scan.peek() == '.' || scan.peek() == ',') && scan.peek(1) >= '0' && scan.peek(1) <= '9') {
        scan.takeAny(".,");
        f.micros = microsFromFraction(scan.digits());
      }
    }
  }
  if (scan.atEnd()) return f;
  scan.take(' ');
  if (scan.takeAny("zZ")) {
    f.hasZone = true;
  } else if (scan.peek() == '+' || scan.peek() == '-') {
    const bool negative = scan.peek() == '-';
    scan.takeAny("+-");
    auto hours = scan.twoDigits();
    if (!hours) return std::nullopt;
    // "+03", "+0330" and "+03:30" all read; a ':' without two digits stays behind and fails the
    // end check.
    const int64_t minutes = scan.twoDigitsAfterOptional(':').value_or(0);
    const int64_t offset = *hours * 3600 + minutes * 60;
    f.hasZone = true;
    f.zoneOffsetSeconds = negative ? -offset : offset;
  } else {
    return std::nullopt;
  }
  if (!scan.atEnd()) return std::nullopt;
  return f;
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
  // Comes before the multiplication, which could overflow for larger values.
  if (value > kMaxMillisecondsFromEpoch / 1000 || value < -kMaxMillisecondsFromEpoch / 1000) return std::nullopt;
  return DateTime(instantFromMicros(value * kMicrosPerSecond), true);
}

std::optional<DateTime> DateTime::tryParse(std::string_view text) {
  // Forms: [+-]YYYY[YY][-]MM[-]DD, then optionally [ T]HH[[:]MM[[:]SS[[.,]fraction]]] and a zone
  // ([ ]Z or [ ]+HH[[:]MM]).
  const size_t signLength = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  const size_t leadingDigits = countDigits(text, signLength);
  // The year takes as many digits (4 to 6) as still leave a whole match, the longest first.
  for (size_t yearDigits = std::min<size_t>(leadingDigits, 6); yearDigits >= 4; --yearDigits) {
    // For "20240131" a year of six digits leaves "31", a month without a day, and one of five
    // leaves "131", which fails too; four leave "0131", which matches.
    const size_t yearEnd = signLength + yearDigits;
    if (auto fields = readAfterYear(text, yearEnd)) {
      fields->year = std::stoll(std::string(text.substr(0, yearEnd)));
      // The first form that matches decides: when its fields are out of range, no shorter year is
      // tried.
      return fields->toDateTime();
    }
  }
  return std::nullopt;
}

std::string DateTime::toIso8601() const {
  int64_t micros = instant_.time_since_epoch().count();
  // Shifts the instant by the local offset, so that the UTC arithmetic yields local fields.
  if (!utc_) micros += localOffsetSeconds(floorDiv(micros, kMicrosPerSecond)) * kMicrosPerSecond;
  const Civil c = civilFromMicros(micros);
  std::string out;
  // Other years get a sign and at least six digits: 12345 is written as "+012345".
  if (c.year >= 0 && c.year <= 9999) {
    out = pad(c.year, 4);
  } else {
    out = (c.year < 0 ? "-" : "+") + pad(c.year, 6);
  }
  out += "-" + pad(c.month, 2) + "-" + pad(c.day, 2) + "T" + pad(c.hour, 2) + ":" + pad(c.minute, 2) + ":" +
         pad(c.second, 2) + "." + pad(c.microsecond / 1000, 3);
  // 1500 microseconds end in ".001500", 1000 in ".001".
  if (c.microsecond % 1000 != 0) out += pad(c.microsecond % 1000, 3);
  if (utc_) out += "Z";
  return out;
}

int DateTime::year() const { return static_cast<int>(fields().year); }

DateTime::Fields DateTime::fields() const {
  int64_t micros = instant_.time_since_epoch().count();
  if (!utc_) micros += localOffsetSeconds(floorDiv(micros, kMicrosPerSecond)) * kMicrosPerSecond;
  return civilFromMicros(micros);
}

// Measures elapsed time, not calendar dates: 23:00 to 01:00 of the next day gives 0.
int64_t wholeDaysBetween(const DateTime& from, const DateTime& to) {
  return std::chrono::duration_cast<std::chrono::seconds>(to - from).count() / kSecondsPerDay;
}

}  // namespace app
