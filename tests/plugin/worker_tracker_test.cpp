#include "plugin/worker_tracker.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorvel {
namespace {

using std::chrono::milliseconds;

TEST(WorkerTracker, ClosingWaitsForRunningWorkersAndRefusesNewOnes) {
  WorkerTracker tracker;
  ASSERT_TRUE(tracker.TryBegin());
  std::thread worker([&tracker] { tracker.End(); });
  EXPECT_TRUE(tracker.CloseAndWait(std::chrono::minutes(1)));
  worker.join();
  EXPECT_FALSE(tracker.TryBegin());
  EXPECT_EQ(tracker.running(), 0);
}

TEST(WorkerTracker, WaitIsBounded) {
  WorkerTracker tracker;
  ASSERT_TRUE(tracker.TryBegin());
  EXPECT_FALSE(tracker.CloseAndWait(milliseconds(1)));
  EXPECT_EQ(tracker.running(), 1);
  tracker.End();
  EXPECT_TRUE(tracker.CloseAndWait(milliseconds(0)));
}

}  // namespace
}  // namespace quorvel
