/*
 * Checks how WorkerTracker orders and drains work shared between threads: turns run in the order
 * they were taken, and closing refuses the waiting ones but blocks until running work ends.
 * TakeTurn and AwaitTurn are paired with EndTurn, TryBegin with End.
 */
#include "plugin/worker_tracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace quorvel {
namespace {

using std::chrono::seconds;

TEST(WorkerTracker, TurnsComeInTheOrderTheyWereTakenAndSkipEndedOnes) {
  WorkerTracker tracker;
  const uint64_t first = *tracker.TakeTurn(), second = *tracker.TakeTurn(), third = *tracker.TakeTurn();
  tracker.EndTurn(second);  // its worker never ran
  std::promise<void> third_ran;
  std::thread late([&] {
    ASSERT_TRUE(tracker.AwaitTurn(third));
    third_ran.set_value();
    tracker.EndTurn(third);
  });
  // A slow machine cannot fail this check: a late thread that has not even started also gives the
  // timeout.
  EXPECT_EQ(third_ran.get_future().wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "the third ran before the first ended";
  ASSERT_TRUE(tracker.AwaitTurn(first));
  tracker.EndTurn(first);
  late.join();
}

TEST(WorkerTracker, ClosingRefusesWaitingTurnsAndWaitsForTheRunningOne) {
  WorkerTracker tracker;
  const uint64_t running = *tracker.TakeTurn(), waiting = *tracker.TakeTurn();
  ASSERT_TRUE(tracker.AwaitTurn(running));
  std::atomic<bool> refused{false};
  std::thread queued([&] {
    refused = !tracker.AwaitTurn(waiting);
    tracker.EndTurn(waiting);
  });
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    tracker.CloseAndWait(seconds(60));
    closed = true;
  });
  queued.join();
  EXPECT_TRUE(refused.load());
  // The refusal shows that closing has begun, while the running turn is still held, so
  // CloseAndWait cannot have returned yet.
  EXPECT_FALSE(closed.load()) << "closing did not wait for the running turn";
  tracker.EndTurn(running);
  closer.join();
  EXPECT_TRUE(closed.load());
  EXPECT_FALSE(tracker.TakeTurn().has_value());
  EXPECT_FALSE(tracker.TryBegin());
  EXPECT_FALSE(tracker.open());
}

TEST(WorkerTracker, ClosingWaitsForWorkWithoutATurn) {
  WorkerTracker tracker;
  ASSERT_TRUE(tracker.TryBegin());
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    // Set before End, so the flag must already be true when CloseAndWait returns.
    ended = true;
    tracker.End();
  });
  tracker.CloseAndWait(seconds(60));
  EXPECT_TRUE(ended.load());
  worker.join();
}

}  // namespace
}  // namespace quorvel
