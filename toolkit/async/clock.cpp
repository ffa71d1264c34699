/*
 * Turns instants into calendar fields and back, and measures elapsed time. Monotonic readings come
 * from one helper that asks the current loop and falls back to the steady clock, so FakeClock and
 * Stopwatch follow a loop's virtual time. Both subtract a stored reading from a later one, which
 * makes sense only while the same time source stays current between the two.
 */
#include "toolkit/async/clock.h"

#include <ctime>

namespace toolkit {

namespace {

Clock* g_clock = nullptr;

TimePoint monotonicNow() {
  EventLoop* loop = EventLoop::current();
  return loop ? loop->now() : std::chrono::steady_clock::now();
}

CivilTime civil(WallTime at, std::chrono::minutes offset, bool isUtc) {
  using namespace std::chrono;
  auto shifted = time_point_cast<milliseconds>(at) + offset;
  // Rounding down, not toward zero, keeps instants before 1970 on the right day: one hour before
  // the epoch falls on day -1 with 23 hours left over.
  auto days = floor<std::chrono::days>(shifted);
  year_month_day ymd{days};
  hh_mm_ss<milliseconds> hms{shifted - days};
  CivilTime out;
  out.year = int(ymd.year());
  out.month = int(unsigned(ymd.month()));
  out.day = int(unsigned(ymd.day()));
  out.hour = int(hms.hours().count());
  out.minute = int(hms.minutes().count());
  out.second = int(hms.seconds().count());
  out.millisecond = int(hms.subseconds().count());
  out.weekday = int(weekday{days}.iso_encoding());
  out.utcOffset = offset;
  out.isUtc = isUtc;
  return out;
}

}  // namespace

TimePoint Clock::monotonic() const { return monotonicNow(); }

CivilTime Clock::toLocal(WallTime at) const { return civil(at, utcOffsetAt(at), false); }

CivilTime Clock::toUtc(WallTime at) { return civil(at, std::chrono::minutes(0), true); }

WallTime Clock::fromUtc(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  sys_days days{std::chrono::year(year) / std::chrono::month(unsigned(month)) / std::chrono::day(unsigned(day))};
  // The time parts are added as plain durations, so excess carries over: hour 24 gives midnight of
  // the next day.
  return WallTime(days) + hours(hour) + minutes(minute) + seconds(second);
}

std::int64_t Clock::millisecondsSinceEpoch() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
}

Clock& Clock::current() {
  static SystemClock system;
  return g_clock ? *g_clock : system;
}

void Clock::setCurrent(Clock* clock) { g_clock = clock; }

std::chrono::minutes SystemClock::utcOffsetAt(WallTime at) const {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  using namespace std::chrono;
  // Reads the local fields as if they were UTC; the distance to the true instant is the offset.
  // Local 14:00 at 12:00 UTC gives 120 minutes, daylight saving included.
  sys_days days{std::chrono::year(local.tm_year + 1900) / std::chrono::month(unsigned(local.tm_mon + 1)) /
                std::chrono::day(unsigned(local.tm_mday))};
  auto localAsUtc = sys_seconds(days) + hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec);
  auto utc = sys_seconds(seconds(t));
  return duration_cast<minutes>(localAsUtc - utc);
}

FakeClock::FakeClock(WallTime start, std::chrono::minutes utcOffset)
    : start_(start), startMonotonic_(monotonicNow()), offset_(utcOffset) {
  Clock::setCurrent(this);
}

FakeClock::~FakeClock() {
  // Uninstalls only itself, so a clock installed later stays in place.
  if (&Clock::current() == this) Clock::setCurrent(nullptr);
}

WallTime FakeClock::now() const {
  // With a start of 10:00, five seconds of loop time and a jump of one minute, this reads
  // 10:01:05.
  return start_ + std::chrono::duration_cast<WallTime::duration>(monotonicNow() - startMonotonic_) + shift_;
}

void FakeClock::set(WallTime at) {
  shift_ = Duration(0);
  start_ = at;
  startMonotonic_ = monotonicNow();
}

void Stopwatch::start() {
  // A second start must not move startedAt_, or the time already running would be lost.
  if (running_) return;
  running_ = true;
  startedAt_ = monotonicNow();
}

void Stopwatch::stop() {
  if (!running_) return;
  accumulated_ += std::chrono::duration_cast<Duration>(monotonicNow() - startedAt_);
  running_ = false;
}

void Stopwatch::reset() {
  accumulated_ = Duration(0);
  if (running_) startedAt_ = monotonicNow();
}

Duration Stopwatch::elapsed() const {
  if (!running_) return accumulated_;
  return accumulated_ + std::chrono::duration_cast<Duration>(monotonicNow() - startedAt_);
}

}  // namespace toolkit
