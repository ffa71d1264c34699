/*
 * Checks clock and stopwatch readings against a loop whose time moves by advance(), so exact
 * values can be expected without real waiting. The loop is created before the FakeClock or
 * Stopwatch that follows it.
 */
#include <gtest/gtest.h>

#include "toolkit/async/clock.h"
#include "toolkit/async/virtual_time_loop.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

TEST(Clock, FakeClockFollowsVirtualTimeInLocalAndUtc) {
  VirtualTimeLoop loop;
  FakeClock clock(Clock::fromUtc(2026, 12, 31, 23, 59, 30), std::chrono::minutes(180));
  EXPECT_EQ(&Clock::current(), &clock);
  // 23:59:30 plus 45.5 s gives 00:00:15.500, carrying through minute, hour, day, month and year at
  // once.
  loop.advance(milliseconds(45500));
  CivilTime utc = Clock::current().utc();
  EXPECT_EQ(utc.year, 2027);
  EXPECT_EQ(utc.month, 1);
  EXPECT_EQ(utc.day, 1);
  EXPECT_EQ(utc.hour, 0);
  EXPECT_EQ(utc.minute, 0);
  EXPECT_EQ(utc.second, 15);
  EXPECT_EQ(utc.millisecond, 500);
  EXPECT_EQ(utc.weekday, 5);  // a Friday
  CivilTime local = Clock::current().local();
  EXPECT_EQ(local.hour, 3);
  EXPECT_FALSE(local.isUtc);
  EXPECT_EQ(local.utcOffset, std::chrono::minutes(180));
}

TEST(Clock, SystemClockOffsetIsWholeMinutesWithinADay) {
  SystemClock system;
  auto offset = system.utcOffsetAt(system.now());
  EXPECT_LE(std::abs(offset.count()), 24 * 60);
  EXPECT_NE(&Clock::current(), nullptr);
}

TEST(Stopwatch, MeasuresVirtualTimeAcrossStops) {
  VirtualTimeLoop loop;
  Stopwatch watch;
  watch.start();
  loop.advance(milliseconds(1200));
  watch.stop();
  loop.advance(milliseconds(5000));
  EXPECT_EQ(watch.elapsedMilliseconds(), 1200);
  watch.start();
  loop.advance(milliseconds(300));
  // Starting again adds to the earlier total: 1200 + 300 ms, without the 5000 ms spent stopped.
  EXPECT_EQ(watch.elapsed(), milliseconds(1500));
  watch.reset();
  EXPECT_EQ(watch.elapsed(), milliseconds(0));
}

}  // namespace
}  // namespace toolkit
