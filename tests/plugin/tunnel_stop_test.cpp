/*
 * Ends a fake tunnel program on virtual time, so waits of many seconds cost nothing.
 * EndTunnelProgram asks sing-box to close its window, allows a grace period, sends a console
 * event, waits again and terminates as a last resort; the other client starts at the grace period.
 * EndUnusedTunnelProgram goes straight to termination. Waits and console events move the fake's
 * clock, and the tests compare its final time, the requests received and the log.
 */
#include "plugin/tunnel_stop.h"

#include <gtest/gtest.h>

#include "tests/plugin/step_log_recorder.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// A tunnel program on virtual time: it ends by itself at a set time, or a set while after the
// request it reacts to.
class FakeTunnel final : public StoppableProcess {
 public:
  Millis now{0};
  // Unset means that the program does not end by itself.
  std::optional<Millis> ends_at;
  bool reacts_to_gui_close = false;
  bool reacts_to_event = false;
  bool console_attaches = true;
  bool exit_code_query_fails = false;
  Millis reaction{1000};
  bool terminated = false;
  std::vector<ConsoleEvent> events;
  int gui_requests = 0;

  std::optional<uint32_t> ExitCode() override {
    if (exit_code_query_fails) return std::nullopt;
    return Ended() ? (terminated ? 1u : 0u) : kStillActive;
  }
  WaitResult Wait(Millis timeout) override {
    if (ends_at && *ends_at <= now + timeout) {
      // The clock jumps to the end, not by the whole timeout: at 5000 with an end at 6000, a wait
      // of 3000 returns at 6000. max keeps the clock from running backwards when the end is
      // already past.
      now = std::max(now, *ends_at);
      return WaitResult::kExited;
    }
    now += timeout;
    return WaitResult::kTimeout;
  }
  bool RequestGuiClose(Millis timeout) override {
    ++gui_requests;
    if (reacts_to_gui_close) EndIn(reaction);
    return Wait(timeout) == WaitResult::kExited;
  }
  bool SendConsoleEvent(ConsoleEvent event) override {
    if (!console_attaches) return false;
    events.push_back(event);
    if (reacts_to_event) EndIn(reaction);
    // Sending takes 200 ms, but the reaction counts from before it: an event at 8000 with a
    // reaction of 1000 ends the program at 9000, not 9200.
    now += 200ms;
    return true;
  }
  void Terminate() override {
    terminated = true;
    // Ends at the current instant, so a wait that follows returns without moving the clock.
    EndIn(0ms);
  }

 private:
  bool Ended() const { return ends_at && *ends_at <= now; }
  void EndIn(Millis after) {
    // A request can bring the end forward but not push back an earlier one.
    if (!ends_at || *ends_at > now + after) ends_at = now + after;
  }
};

struct StopCase {
  const char* name;
  bool sing_box;
  void (*setup)(FakeTunnel&);
  // Virtual time when EndTunnelProgram returns; the table writes it as a sum of the stages passed
  // through.
  Millis ends_after;
  bool terminated;
  std::vector<ConsoleEvent> events;
  // Also tells which stage noticed the end: a close on the window request is reported as already
  // exited, because the exit code is checked after that request.
  const char* last_line;
};

class TunnelStop : public testing::TestWithParam<StopCase> {};

TEST_P(TunnelStop, EndsInStagesWithinBoundedTime) {
  const StopCase& c = GetParam();
  FakeTunnel tunnel;
  c.setup(tunnel);
  LogRecorder recorder;
  EndTunnelProgram(tunnel, c.sing_box, recorder.Log());
  EXPECT_EQ(tunnel.now, c.ends_after);
  EXPECT_EQ(tunnel.terminated, c.terminated);
  EXPECT_EQ(tunnel.events, c.events);
  // Evaluated after the run: ends_at is 0 only in the case that starts out ended, as later ends
  // have a later time. An unreadable exit code also rules out the window request.
  EXPECT_EQ(tunnel.gui_requests > 0, c.sing_box && !tunnel.exit_code_query_fails &&
                                         !(tunnel.ends_at && *tunnel.ends_at == 0ms));
  // back() on an empty vector is undefined, so the test must stop here if nothing was logged.
  ASSERT_FALSE(recorder.lines.empty());
  EXPECT_EQ(recorder.lines.back(), c.last_line);
}

// Stages in milliseconds: 5000 for the window request, 3000 of grace, 200 to send the event, 7000
// after it and 10000 as the last wait before termination. HevEndsInLastWait ends at 15000, after
// 3000 + 200 + 7000 = 10200 and before 20200, so the last wait sees it. When no event can be sent,
// a wait of 3000 stands in for the 200 and 7000. With an unreadable exit code the grace period is
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Stages, TunnelStop,
    testing::Values(
        StopCase{"AlreadyEnded", true, [](FakeTunnel& t) { t.ends_at = 0ms; }, 0ms, false, {},
                 "INFO Tunnel process already exited with code 0"},
        StopCase{"SingBoxClosesOnWindowRequest", true,
                 [](FakeTunnel& t) { t.reacts_to_gui_close = true; }, 1000ms, false, {},
                 "INFO Tunnel process already exited with code 0"},
        StopCase{"SingBoxEndsInGracePeriod", true, [](FakeTunnel& t) { t.ends_at = 6000ms; },
                 6000ms, false, {}, "INFO Tunnel process exited gracefully"},
        StopCase{"SingBoxEndsOnCtrlC", true, [](FakeTunnel& t) { t.reacts_to_event = true; },
                 5000ms + 3000ms + 1000ms, false, {ConsoleEvent::kCtrlC},
                 "INFO Tunnel process exited after CTRL+C signal"},
        StopCase{"HevGetsNoWindowRequestAndEndsOnCtrlBreak", false,
                 [](FakeTunnel& t) { t.reacts_to_event = true; }, 3000ms + 1000ms, false,
                 {ConsoleEvent::kCtrlBreak}, "INFO Tunnel process exited after CTRL+BREAK signal"},
        StopCase{"HevEndsInLastWait", false, [](FakeTunnel& t) { t.ends_at = 15000ms; }, 15000ms,
                 false, {ConsoleEvent::kCtrlBreak}, "INFO Tunnel process exited after extended wait"},
        StopCase{"NeverEndingSingBoxIsTerminated", true, [](FakeTunnel&) {},
                 5000ms + 3000ms + 200ms + 7000ms + 10000ms, true, {ConsoleEvent::kCtrlC},
                 "INFO Tunnel process terminated"},
        StopCase{"NeverEndingHevWithoutConsoleIsTerminated", false,
                 [](FakeTunnel& t) { t.console_attaches = false; }, 3000ms + 3000ms + 10000ms, true,
                 {}, "INFO Tunnel process terminated"},
        StopCase{"ExitCodeUnreadableStillBounded", false,
                 [](FakeTunnel& t) { t.exit_code_query_fails = true; }, 200ms + 7000ms + 10000ms,
                 true, {ConsoleEvent::kCtrlBreak}, "INFO Tunnel process terminated"}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A start that failed before any route went through the tunnel ends the program it started at
// once, whatever would take a request: no close request, no grace period, no console event.
TEST(UnusedTunnelStop, EndsAtOnceWithoutRequests) {
  struct Case {
    const char* name;
    void (*setup)(FakeTunnel&);
    bool terminated;
    const char* last_line;
  };
  const Case cases[] = {
      {"never ending", [](FakeTunnel&) {}, true, "INFO Tunnel process terminated"},
      {"would close on request", [](FakeTunnel& t) { t.reacts_to_gui_close = t.reacts_to_event = true; }, true,
       "INFO Tunnel process terminated"},
      {"already ended", [](FakeTunnel& t) { t.ends_at = 0ms; }, false,
       "INFO Tunnel process already exited with code 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTunnel tunnel;
    c.setup(tunnel);
    LogRecorder recorder;
    EndUnusedTunnelProgram(tunnel, recorder.Log());
    // The clock must not move at all, so even a short wait before termination would fail a running
    // program's case.
    EXPECT_EQ(tunnel.now, 0ms);
    EXPECT_EQ(tunnel.terminated, c.terminated);
    EXPECT_TRUE(tunnel.events.empty());
    EXPECT_EQ(tunnel.gui_requests, 0);
    ASSERT_FALSE(recorder.lines.empty());
    EXPECT_EQ(recorder.lines.back(), c.last_line);
  }
}

TEST(TunnelStopLog, SingBoxLinesInOrder) {
  FakeTunnel tunnel;
  tunnel.reacts_to_event = true;
  LogRecorder recorder;
  EndTunnelProgram(tunnel, true, recorder.Log());
  // The whole list is compared, so order and the absence of further lines count. This fake reacts
  // only to the console event, so the window request and the grace period both run out first.
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{
                                "INFO Attempting WM_CLOSE/WM_QUIT shutdown for sing-box tunnel process",
                                "WARN Sing-box tunnel still running after WM_CLOSE/WM_QUIT attempt",
                                "INFO Waiting for tunnel process to exit gracefully",
                                "WARN Tunnel process still running after grace period; sending CTRL+C via console",
                                "INFO Tunnel process exited after CTRL+C signal"}));
}

}  // namespace
}  // namespace quorvel
