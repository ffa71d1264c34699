/*
 * Checks one-shot and periodic timers against virtual time: each advance() fires the timers that
 * fall due, and a cancelled timer stays silent. A handle controls its timer but does not keep it
 * alive.
 */
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/async/timer.h"
#include "toolkit/async/virtual_time_loop.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

TEST(Timer, OneShotFiresOnceAndCanBeCancelled) {
  VirtualTimeLoop loop;
  int fired = 0, cancelledFired = 0;
  Timer once = Timer::oneShot(milliseconds(500), [&] { ++fired; });
  Timer cancelled = Timer::oneShot(milliseconds(500), [&] { ++cancelledFired; });
  EXPECT_TRUE(once.isActive());
  cancelled.cancel();
  EXPECT_FALSE(cancelled.isActive());
  loop.advance(milliseconds(499));
  EXPECT_EQ(fired, 0);
  loop.advance(milliseconds(10000));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelledFired, 0);
  EXPECT_FALSE(once.isActive());
}

TEST(Timer, DroppedHandleKeepsTheTimer) {
  VirtualTimeLoop loop;
  int fired = 0;
  { Timer::oneShot(milliseconds(10), [&] { ++fired; }); }
  // The handle was destroyed at once, yet the timer still fires.
  loop.advance(milliseconds(10));
  EXPECT_EQ(fired, 1);
}

TEST(Timer, PeriodicFiresEveryPeriodUntilCancelledFromItsCallback) {
  VirtualTimeLoop loop;
  std::vector<Duration> at;
  // Declared before it is assigned so that the callback can capture it and cancel its own timer.
  Timer timer;
  timer = Timer::periodic(milliseconds(3000), [&] {
    at.push_back(loop.elapsed());
    // The third tick comes at 9000 ms; without the cancel, 20000 ms would have room for six.
    if (timer.tick() == 3) timer.cancel();
  });
  loop.advance(milliseconds(20000));
  EXPECT_EQ(at, (std::vector<Duration>{milliseconds(3000), milliseconds(6000), milliseconds(9000)}));
  EXPECT_FALSE(timer.isActive());
  EXPECT_EQ(loop.pendingTasks(), 0u);
  Timer none;
  none.cancel();
  EXPECT_FALSE(none.isActive());
}

}  // namespace
}  // namespace toolkit
