// A point in time that remembers whether it is shown in UTC or local time, with ISO-8601 text.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class DateTime {
 public:
  // A calendar reading: proleptic Gregorian date and time of day.
  struct Fields {
    int64_t year = 1970;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0, microsecond = 0;
  };

  using Instant = std::chrono::sys_time<std::chrono::microseconds>;

  // Farthest instant from 1970 that a DateTime may hold, in either direction.
  static constexpr int64_t kMaxMillisecondsFromEpoch = 8'640'000'000'000'000;

  DateTime() = default;
  DateTime(Instant instant, bool isUtc) : instant_(instant), utc_(isUtc) {}

  // From the application's clock (toolkit::Clock::current()), as is the local offset.
  static DateTime now();     // local
  static DateTime nowUtc();
  static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int microsecond = 0);
  static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int microsecond = 0);
  // None when the value lies beyond kMaxMillisecondsFromEpoch.
  static std::optional<DateTime> fromSecondsSinceEpochUtc(int64_t seconds);

  // Reads the date alone or with a time ("T" or a blank between), fractions of seconds and a
  // zone ("Z" or an offset such as +03:00). With a zone the value is UTC, else local time.
  static std::optional<DateTime> tryParse(std::string_view text);

  // YYYY-MM-DDTHH:MM:SS.mmm, then three microsecond digits only when they are not zero, then
  // "Z" for a UTC value.
  std::string toIso8601() const;

  Instant instant() const { return instant_; }
  bool isUtc() const { return utc_; }
  DateTime toUtc() const { return {instant_, true}; }
  DateTime toLocal() const { return {instant_, false}; }
  // The calendar year in the value's own zone.
  int year() const;
  // The calendar reading in the value's own zone (UTC or local time).
  Fields fields() const;

  DateTime operator+(std::chrono::microseconds d) const { return {instant_ + d, utc_}; }
  std::chrono::microseconds operator-(const DateTime& other) const { return instant_ - other.instant_; }
  bool operator==(const DateTime& other) const { return instant_ == other.instant_ && utc_ == other.utc_; }
  std::strong_ordering operator<=>(const DateTime& other) const { return instant_ <=> other.instant_; }

 private:
  Instant instant_{};
  bool utc_ = false;
};

// Whole days from `from` to `to`, truncated toward zero.
int64_t wholeDaysBetween(const DateTime& from, const DateTime& to);

}  // namespace app
