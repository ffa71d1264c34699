/*
 * Checks on real threads that turns are served in the order they were taken, and that closing
 * refuses the turns still waiting but blocks until running work has ended. A worker takes a turn,
 * awaits it and ends it; work without a turn is bracketed by tryBegin() and end().
 */
#include "toolkit/async/thread_turns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace toolkit {
namespace {

using std::chrono::seconds;

TEST(ThreadTurns, TurnsComeInTheOrderTheyWereTakenAndSkipEndedOnes) {
  ThreadTurns turns;
  // Declarators are initialised from left to right, which fixes the order of the turns.
  const uint64_t first = *turns.takeTurn(), second = *turns.takeTurn(), third = *turns.takeTurn();
  turns.endTurn(second);  // its worker never ran
  std::promise<void> third_ran;
  std::thread late([&] {
    ASSERT_TRUE(turns.awaitTurn(third));
    third_ran.set_value();
    turns.endTurn(third);
  });
  EXPECT_EQ(third_ran.get_future().wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "the third ran before the first ended";
  ASSERT_TRUE(turns.awaitTurn(first));
  turns.endTurn(first);
  late.join();
}

TEST(ThreadTurns, ClosingRefusesWaitingTurnsAndWaitsForTheRunningOne) {
  ThreadTurns turns;
  const uint64_t running = *turns.takeTurn(), waiting = *turns.takeTurn();
  ASSERT_TRUE(turns.awaitTurn(running));
  std::atomic<bool> refused{false};
  std::thread queued([&] {
    refused = !turns.awaitTurn(waiting);
    turns.endTurn(waiting);
  });
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    turns.closeAndWait(seconds(60));
    closed = true;
  });
  // The running turn has not ended, so it is the closing that lets this thread return.
  queued.join();
  EXPECT_TRUE(refused.load());
  EXPECT_FALSE(closed.load()) << "closing did not wait for the running turn";
  turns.endTurn(running);
  closer.join();
  EXPECT_TRUE(closed.load());
  EXPECT_FALSE(turns.takeTurn().has_value());
  EXPECT_FALSE(turns.tryBegin());
  EXPECT_FALSE(turns.open());
}

TEST(ThreadTurns, ClosingWaitsForWorkWithoutATurn) {
  ThreadTurns turns;
  // Begun before the thread starts, so closing cannot find the work missing and return early.
  ASSERT_TRUE(turns.tryBegin());
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    ended = true;
    turns.end();
  });
  turns.closeAndWait(seconds(60));
  EXPECT_TRUE(ended.load());
  worker.join();
}

}  // namespace
}  // namespace toolkit
