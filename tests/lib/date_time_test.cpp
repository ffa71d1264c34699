/*
 * Checks how DateTime writes, parses and converts instants, with UTC values marked by "Z" and
 * local ones by no suffix. Local results depend on the application clock, which gives the UTC
 * offset; tests needing a known offset install a clock for their own scope, and the others hold in
 * whatever zone the machine uses. Parsing gives nullopt for text outside the accepted forms, and
 * values at the edges of the range are tried so that conversions near year 9999 do not overflow.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "lib/utils/date_time.h"
#include "tests/lib/small_stack_thread.h"
#include "toolkit/async/clock.h"

namespace app {
namespace {

TEST(DateTime, WritesUtcWithMillisecondsAndOptionalMicroseconds) {
  // Six digits are written only when something remains below the millisecond: 120345 gives
  // .120345, while 120000 gives .120.
  EXPECT_EQ(DateTime::utc(2026, 3, 5, 14, 7, 9, 120345).toIso8601(), "2026-03-05T14:07:09.120345Z");
  EXPECT_EQ(DateTime::utc(2026, 3, 5, 14, 7, 9, 120000).toIso8601(), "2026-03-05T14:07:09.120Z");
  EXPECT_EQ(DateTime::utc(9999, 12, 31, 23, 59, 59).toIso8601(), "9999-12-31T23:59:59.000Z");
  // One microsecond past a second before 1970: the count since the epoch is negative, yet the
  // fraction has to come out positive.
  EXPECT_EQ(DateTime::utc(1969, 12, 31, 23, 59, 59, 1).toIso8601(), "1969-12-31T23:59:59.000001Z");
}

TEST(DateTime, LocalValuesHaveNoZoneAndRoundTrip) {
  const DateTime local = DateTime::local(2026, 3, 5, 14, 7, 9, 120345);
  EXPECT_EQ(local.toIso8601(), "2026-03-05T14:07:09.120345");
  // Text without a zone is read as local time, which is what lets an unmarked value return
  // unchanged.
  EXPECT_EQ(DateTime::tryParse(local.toIso8601()), local);
  const DateTime now = DateTime::now();
  EXPECT_EQ(DateTime::tryParse(now.toIso8601()), now);
  EXPECT_EQ(DateTime::local(9999, 12, 31, 12).year(), 9999);
}

TEST(DateTime, ReadsTheAcceptedForms) {
  const DateTime base = DateTime::utc(2026, 3, 5, 14, 7, 9);
  // An offset is subtracted to reach UTC: 17:07:09+03:00 is 14:07:09Z. Digits after the sixth are
  // dropped, 24:00 means midnight of the next day, and forms without a zone are local.
  const std::pair<const char*, DateTime> cases[] = {
      {"2026-03-05T14:07:09Z", base},
      {"2026-03-05 14:07:09z", base},
      {"2026-03-05T14:07:09.5Z", base + std::chrono::milliseconds(500)},
      {"2026-03-05T14:07:09.123456Z", base + std::chrono::microseconds(123456)},
      {"2026-03-05T17:07:09+03:00", base},
      {"2026-03-05T12:07:09-0200", base},
      {"2026-03-05T16:07:09+02", base},
      {"2026-03-05", DateTime::local(2026, 3, 5)},
      {"2026-03-05T14:07", DateTime::local(2026, 3, 5, 14, 7)},
      {"20260305T140709Z", base},
      {"2026-0305T140709Z", base},
      {"+002026-03-05T14:07:09Z", base},
      {"2026-03-05T14:07:09,25 Z", base + std::chrono::milliseconds(250)},
      {"2026-03-05T14:07:09.1234567Z", base + std::chrono::microseconds(123456)},
      {"2026-03-05T170709 +0300", base},
      {"2026-03-05T14Z", DateTime::utc(2026, 3, 5, 14)},
      {"2026-03-05T24:00Z", DateTime::utc(2026, 3, 6)},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(DateTime::tryParse(text), expected) << text;
}

TEST(DateTime, RejectsOtherTexts) {
  // A zone needs a time before it, minutes need two digits, and spaces around the text are not
  // trimmed. The last row ends in a non-ASCII digit, which must not count as one.
  for (const char* bad : {"", "soon", "2026-13-01", "2026-03-05T25:00", "2026/03/05", "2026-03-05T14:07:09Zx",
                          "26-03-05", "2026-03-05T", "2026-03-05Z", "2026-03-05T14:07:09.Z", "2026-03-05T14:7",
                          "2026-03-05T14:07:09+3", "20260305140709", "1234567-01-01", " 2026-03-05", "2026-03-05T14:07:09Z ",
                          "2026-03-05\xD9\xA1"}) {
    EXPECT_EQ(DateTime::tryParse(bad), std::nullopt) << bad;
  }
}

TEST(DateTime, LongFractionsReadOnASmallStack) {
  // A parser that recursed once per digit would exhaust the small stack. The result ends in 777777
  // because the rest is cut off, not rounded up to 777778.
  const std::string text = "2026-03-05T14:07:09." + std::string(30'000, '7') + "Z";
  std::optional<DateTime> read;
  app::testing::runOnSmallStack([&] { read = DateTime::tryParse(text); });
  EXPECT_EQ(read, DateTime::utc(2026, 3, 5, 14, 7, 9, 777777));
}

// Records the instants whose offset is asked for.
class RecordingClock : public toolkit::Clock {
 public:
  RecordingClock() { toolkit::Clock::setCurrent(this); }
  ~RecordingClock() override { toolkit::Clock::setCurrent(nullptr); }
  toolkit::WallTime now() const override { return toolkit::Clock::fromUtc(2026, 1, 1); }
  std::chrono::minutes utcOffsetAt(toolkit::WallTime at) const override {
    asked.push_back(at);
    return std::chrono::minutes(60);
  }
  // Mutable because utcOffsetAt() is const but has to note each request.
  mutable std::vector<toolkit::WallTime> asked;
};

TEST(DateTime, FarDatesAskTheClockAboutInstantsItCanHold) {
  RecordingClock clock;
  const DateTime unlimited = DateTime::utc(9999, 12, 31, 23, 59, 59);
  // One hour past the end of 9999 falls in year 10000, which is written with a sign and six
  // digits.
  EXPECT_EQ(unlimited.toLocal().toIso8601(), "+010000-01-01T00:59:59.000");
  EXPECT_EQ(DateTime::local(9999, 12, 31, 12).toUtc(), DateTime::utc(9999, 12, 31, 11));
  EXPECT_EQ(DateTime::tryParse("9999-12-31T23:59:59"), DateTime::utc(9999, 12, 31, 22, 59, 59).toLocal());
  ASSERT_FALSE(clock.asked.empty());
  // An instant that overflowed on its way to the clock could land in the past; the lower bound of
  // 2200 would expose it.
  for (const auto at : clock.asked) EXPECT_GE(at, toolkit::Clock::fromUtc(2200, 1, 1));
}

TEST(DateTime, SecondsSinceEpochStayInRange) {
  EXPECT_EQ(DateTime::fromSecondsSinceEpochUtc(0), DateTime::utc(1970, 1, 1));
  // The limit is 100 million days of 86,400 seconds and is itself allowed; one second beyond it,
  // on either side, gives an empty result.
  EXPECT_TRUE(DateTime::fromSecondsSinceEpochUtc(8'640'000'000'000));
  EXPECT_FALSE(DateTime::fromSecondsSinceEpochUtc(8'640'000'000'001));
  EXPECT_FALSE(DateTime::fromSecondsSinceEpochUtc(-8'640'000'000'001));
}

TEST(DateTime, FollowsTheApplicationClock) {
  // Three hours east of UTC, so 11:07:09 UTC reads as 14:07:09 local.
  toolkit::FakeClock clock(toolkit::Clock::fromUtc(2026, 3, 5, 11, 7, 9), std::chrono::minutes(180));
  EXPECT_EQ(DateTime::now().toIso8601().substr(0, 19), "2026-03-05T14:07:09");
  EXPECT_EQ(DateTime::tryParse("2026-03-05T14:07:09"), DateTime::utc(2026, 3, 5, 11, 7, 9).toLocal());
  EXPECT_EQ(DateTime::local(9999, 12, 31, 23, 59, 59).toUtc(), DateTime::utc(9999, 12, 31, 20, 59, 59));
}

TEST(DateTime, FieldsReadTheValuesOwnZone) {
  toolkit::FakeClock clock(toolkit::Clock::fromUtc(2026, 3, 5, 11, 7, 9), std::chrono::minutes(180));
  const DateTime utc = DateTime::utc(2026, 3, 5, 22, 7, 9, 5);
  const DateTime::Fields inUtc = utc.fields();
  EXPECT_EQ(std::tie(inUtc.year, inUtc.month, inUtc.day, inUtc.hour, inUtc.minute, inUtc.second, inUtc.microsecond),
            std::make_tuple(int64_t{2026}, 3, 5, 22, 7, 9, 5));
  // Three hours east of UTC the same instant is past midnight.
  const DateTime::Fields local = utc.toLocal().fields();
  // 22:00 plus three hours is 25:00, so the day moves from 5 to 6 and the hour becomes 1.
  EXPECT_EQ(std::tie(local.year, local.month, local.day, local.hour), std::make_tuple(int64_t{2026}, 3, 6, 1));
}

TEST(DateTime, WholeDaysTruncate) {
  const DateTime from = DateTime::utc(2026, 1, 1);
  // 47 hours are 1.96 days, cut toward zero on both sides: 1 and -1, where rounding down would
  // give -2.
  EXPECT_EQ(wholeDaysBetween(from, from + std::chrono::hours(47)), 1);
  EXPECT_EQ(wholeDaysBetween(from, from + std::chrono::hours(-47)), -1);
}

}  // namespace
}  // namespace app
