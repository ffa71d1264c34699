/*
 * Drives RunServerSwitch against a scripted core to pin how often it tears down and starts, and
 * what it logs. A wait that times out means the core stayed up and ends the switch with success.
 * kExited or kFailed leads to another attempt, up to three, while a start that throws ends the
 * switch at once with failure.
 */
#include "plugin/server_switch.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/plugin/step_log_recorder.h"

namespace quorvel {
namespace {

class FakeCore final : public CoreRestarter {
 public:
  std::vector<WaitResult> waits;  // one per start; the last repeats
  int fail_start_on = 0;          // attempt whose start raises
  int teardowns = 0;
  int starts = 0;
  // Liveness window that WaitCore must receive; a test that passes another window to
  // RunServerSwitch has to set this too.
  Millis expected_wait{400};

  void TearDownCore() override { ++teardowns; }
  void StartCore() override {
    ++starts;
    if (starts == fail_start_on) throw std::runtime_error("Failed to start Xray process");
  }
  WaitResult WaitCore(Millis timeout) override {
    EXPECT_EQ(timeout, expected_wait);
    // starts counts from 1, so start n reads entry n - 1 and later starts reuse the last one.
    // waits must hold an entry, as size() - 1 would wrap on an empty list.
    return waits[std::min<size_t>(starts - 1, waits.size() - 1)];
  }
};

TEST(ServerSwitch, FirstCoreThatStaysUpWins) {
  FakeCore core;
  core.waits = {WaitResult::kTimeout};
  LogRecorder recorder;
  EXPECT_TRUE(RunServerSwitch(core, recorder.Log()));
  EXPECT_EQ(core.teardowns, 1);
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"INFO SwitchServer: replacing Xray, tunnel stays up",
                                                      "INFO SwitchServer: Xray restarted on attempt 1"}));
}

TEST(ServerSwitch, TheLivenessWindowCanBeWidened) {
  FakeCore core;
  core.waits = {WaitResult::kExited, WaitResult::kTimeout};
  core.expected_wait = Millis(60000);
  LogRecorder recorder;
  EXPECT_TRUE(RunServerSwitch(core, recorder.Log(), Millis(60000)));
  EXPECT_EQ(core.starts, 2);
}

TEST(ServerSwitch, EarlyExitsRetryUpToThreeTimes) {
  FakeCore core;
  core.waits = {WaitResult::kExited, WaitResult::kFailed, WaitResult::kTimeout};
  LogRecorder recorder;
  EXPECT_TRUE(RunServerSwitch(core, recorder.Log()));
  EXPECT_EQ(core.starts, 3);
  EXPECT_TRUE(recorder.Has("WARN SwitchServer: Xray exited right after start, attempt 2"));
  EXPECT_TRUE(recorder.Has("INFO SwitchServer: Xray restarted on attempt 3"));
}

TEST(ServerSwitch, ThreeEarlyExitsGiveUpAfterAFourthTeardown) {
  FakeCore core;
  core.waits = {WaitResult::kExited};
  LogRecorder recorder;
  EXPECT_FALSE(RunServerSwitch(core, recorder.Log()));
  EXPECT_EQ(core.starts, 3);
  // One teardown per attempt and one more on giving up: 3 + 1 = 4.
  EXPECT_EQ(core.teardowns, 4);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    EXPECT_TRUE(recorder.Has("WARN SwitchServer: Xray exited right after start, attempt " +
                             std::to_string(attempt)));
  }
}

TEST(ServerSwitch, FailedStartEndsAtOnce) {
  FakeCore core;
  core.waits = {WaitResult::kExited};
  core.fail_start_on = 2;
  LogRecorder recorder;
  EXPECT_FALSE(RunServerSwitch(core, recorder.Log()));
  // The second start raises, so two attempts make two teardowns; the extra one after three early
  // exits does not happen here.
  EXPECT_EQ(core.teardowns, 2);
  EXPECT_TRUE(recorder.Has("ERROR SwitchServer: start failed: Failed to start Xray process"));
}

}  // namespace
}  // namespace quorvel
