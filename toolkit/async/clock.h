#pragma once

#include <chrono>
#include <cstdint>

#include "toolkit/async/event_loop.h"

namespace toolkit {

using WallTime = std::chrono::system_clock::time_point;

// A calendar reading of an instant, in UTC or in local time.
struct CivilTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 4;  // 1 Monday .. 7 Sunday
  std::chrono::minutes utcOffset{0};
  bool isUtc = true;
};

// Wall time (the instant, its local and UTC calendar readings) and monotonic time. Code asks
// Clock::current(); tests install a FakeClock.
class Clock {
 public:
  virtual ~Clock() = default;

  virtual WallTime now() const = 0;
  virtual std::chrono::minutes utcOffsetAt(WallTime at) const = 0;
  // The current loop's time (virtual in tests), or the steady clock without a loop.
  virtual TimePoint monotonic() const;

  CivilTime utc() const { return toUtc(now()); }
  CivilTime local() const { return toLocal(now()); }
  CivilTime toLocal(WallTime at) const;
  static CivilTime toUtc(WallTime at);
  static WallTime fromUtc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  std::int64_t millisecondsSinceEpoch() const;

  static Clock& current();
  static void setCurrent(Clock* clock);  // nullptr: the system clock
};

class SystemClock : public Clock {
 public:
  WallTime now() const override { return std::chrono::system_clock::now(); }
  std::chrono::minutes utcOffsetAt(WallTime at) const override;
};

// Wall time that starts at a given instant and then follows the loop's (virtual) time, plus any
// manual jumps. Installs itself as Clock::current() while it lives.
class FakeClock : public Clock {
 public:
  explicit FakeClock(WallTime start, std::chrono::minutes utcOffset = std::chrono::minutes(0));
  ~FakeClock() override;

  WallTime now() const override;
  std::chrono::minutes utcOffsetAt(WallTime) const override { return offset_; }

  void set(WallTime at);
  void jump(Duration by) { shift_ += by; }
  void setUtcOffset(std::chrono::minutes offset) { offset_ = offset; }

 private:
  WallTime start_;
  TimePoint startMonotonic_;
  Duration shift_{0};
  std::chrono::minutes offset_;
};

// Measures elapsed monotonic time (virtual time under a VirtualTimeLoop).
class Stopwatch {
 public:
  void start();
  void stop();
  void reset();
  bool isRunning() const { return running_; }
  Duration elapsed() const;
  std::int64_t elapsedMilliseconds() const { return elapsed().count(); }

 private:
  bool running_ = false;
  TimePoint startedAt_{};
  Duration accumulated_{0};
};

}  // namespace toolkit
