// The application library inside the engine: its channels to the native plugin and its close for
// good, with the check library built from app.dll's own sources (tests/runner/channel_check_app).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runner/runner_policy.h"
#include "tests/runner/win32/runner_test_support.h"
#include "toolkit/channels/event_channel.h"
#include "toolkit/channels/method_channel.h"
#include "toolkit/windows/view_controller.h"
#include "toolkit/windows/win32_loop_driver.h"

namespace {

using namespace quorvel::testing;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

// The build passes host paths, which WindowsPath puts on Wine's Z: drive: /a/b becomes Z:\a\b.
const std::filesystem::path kCheckLibrary = WindowsPath(QUORVEL_CHECK_APP);
const std::filesystem::path kQuorvel = WindowsPath(std::string(QUORVEL_BIN_DIR) + "/Quorvel.exe");

// Where a line first appears in text; npos when it does not.
size_t Position(const std::string& text, const std::string& line) { return text.find(line); }

// The real Quorvel.exe with its native plugin, in a folder of its own whose app.dll is the check
// library. The runner's and the check's lines meet in the folder's quorvel.log.
class CheckedRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // MainWindow() searches by window class, not by process, so a runner already open would be
    // mistaken for the one started here.
    ASSERT_EQ(MainWindow(), nullptr) << "another Quorvel.exe runs in this Wine prefix";
    // A leftover folder may hold an old quorvel.log, whose lines would satisfy WaitForLog before
    // the new runner has written anything.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::filesystem::copy_file(kQuorvel, folder_ / "Quorvel.exe");
    std::filesystem::copy_file(kCheckLibrary, folder_ / "app.dll");
  }
  void TearDown() override {
    // The exit command is used because WM_CLOSE would merely hide the window to the tray.
    if (HWND window = MainWindow()) PostMessageW(window, WM_COMMAND, quorvel::kCommandExit, 0);
    WaitFor([] { return MainWindow() == nullptr; }, std::chrono::seconds(40));
    // Assigning an empty Process ends a runner that is still alive and waits for it, so that its
    // program and library files are free before the folder is deleted.
    runner_ = Process();
    std::error_code ignored;
    // This overload reports failure as the largest uintmax_t instead of throwing. The removal is
    // tried again while Windows still refuses to delete a file in use; 0, for a folder already
    // gone, counts as done.
    WaitFor([&] { return std::filesystem::remove_all(folder_, ignored) != static_cast<std::uintmax_t>(-1); },
            std::chrono::seconds(10));
  }

  void StartRunner() {
    // The assignment first ends a process still held from an earlier start, so one fixture never
    // keeps two runners.
    runner_ = Start((folder_ / "Quorvel.exe").wstring());
    ASSERT_NE(runner_.handle, nullptr);
    ASSERT_TRUE(WaitFor([] { return MainWindow() != nullptr && IsWindowVisible(MainWindow()); }, kStart))
        << "the window did not show";
  }
  std::string Log() const { return ReadShared(folder_ / "quorvel.log"); }
  // Reads the whole log again at each poll. A line written earlier matches too, so a test that
  // starts the runner twice must remove the log in between.
  bool WaitForLog(const std::string& line) const {
    return WaitFor([&] { return Position(Log(), line) != std::string::npos; }, kStart);
  }

  static constexpr auto kStart = std::chrono::seconds(40);
  const std::filesystem::path folder_ = std::filesystem::temp_directory_path() / "quorvel-embedded-check";
  Process runner_;
};

TEST_F(CheckedRunnerTest, StatusRoundTripAndListenGoThroughThePluginAndBack) {
  StartRunner();
  EXPECT_TRUE(WaitForLog("Channel check: getXrayStatus answered stopped")) << Log();
  EXPECT_TRUE(WaitForLog("Channel check: listen answered")) << Log();
  // Both answers have arrived by now, so one snapshot is enough to look for the plugin's side of
  // the same calls, and for the absence of an error.
  const std::string log = Log();
  EXPECT_NE(Position(log, "getXrayStatus -> stopped"), std::string::npos) << "the plugin answered it";
  EXPECT_NE(Position(log, "Event stream listened"), std::string::npos) << "the plugin's stream handler heard it";
  EXPECT_EQ(Position(log, "Native event channel error"), std::string::npos);
}

// Tray "Exit" and the end of the Windows session: the application is told first and winds down
// through the plugin, which is still there; then the window and the engine go, exit code 0.
TEST_F(CheckedRunnerTest, ClosingForGoodLetsTheApplicationWindDownBeforeTheTeardown) {
  for (const bool session_end : {false, true}) {
    SCOPED_TRACE(session_end ? "session end" : "tray Exit");
    StartRunner();
    // The application must be up and talking to the plugin before the close, or the pass would
    // test an exit during the start instead.
    ASSERT_TRUE(WaitForLog("Channel check: getXrayStatus answered stopped")) << Log();
    if (session_end) {
      // Sent, not posted, because the reply matters: 1 agrees to the end of the session. The exit
      // command below has no reply to check and is posted.
      EXPECT_EQ(SendToRunner(MainWindow(), WM_QUERYENDSESSION, 0, 0), 1);
    } else {
      PostMessageW(MainWindow(), WM_COMMAND, quorvel::kCommandExit, 0);
    }
    EXPECT_EQ(runner_.WaitExitCode(40000), 0u);
    const std::string log = Log();
    // All these lines land in one log, so their offsets give the order of the events.
    const size_t detached = Position(log, "Channel check: detached");
    const size_t stop_called = Position(log, "stopXray called");
    const size_t stop_answered = Position(log, "Channel check: stopXray answered true");
    const size_t teardown = Position(log, "XrayClientPlugin destructor");
    ASSERT_NE(detached, std::string::npos) << log;
    ASSERT_NE(stop_answered, std::string::npos) << log;
    ASSERT_NE(teardown, std::string::npos) << log;
    EXPECT_LT(detached, stop_called);
    // stop_called needs no check of its own: if the line is missing it is npos, the largest
    // size_t, and this comparison fails.
    EXPECT_LT(stop_called, stop_answered);
    EXPECT_LT(stop_answered, teardown) << "the engine went only after the application had finished";
    // The next pass would otherwise find this pass's lines. The process has ended by now, so the
    // file is no longer held.
    std::filesystem::remove(folder_ / "quorvel.log");
  }
}

TEST_F(CheckedRunnerTest, AnApplicationThatNeverFinishesDoesNotHoldTheExit) {
  // The runner gets its environment when it is created, so the variable is needed just around the
  // start; clearing it keeps later tests from hanging on detach.
  SetEnvironmentVariableW(L"QUORVEL_CHECK_ON_DETACH", L"hang");
  StartRunner();
  SetEnvironmentVariableW(L"QUORVEL_CHECK_ON_DETACH", nullptr);
  ASSERT_TRUE(WaitForLog("Channel check: getXrayStatus answered stopped")) << Log();
  PostMessageW(MainWindow(), WM_COMMAND, quorvel::kCommandExit, 0);
  // A destroyed window counts as well as a hidden one, since the poll may miss the moment between
  // the two.
  EXPECT_TRUE(WaitFor([] { return MainWindow() == nullptr || !IsWindowVisible(MainWindow()); }, kStart))
      << "the window leaves the screen at once";
  // If the runner is still alive after 60 seconds, WaitExitCode answers STILL_ACTIVE, which fails
  // the comparison with 0.
  EXPECT_EQ(runner_.WaitExitCode(60000), 0u) << "ended after the runner's bound";
  const std::string log = Log();
  // The two lines show that the application was told of the close, and that the plugin was still
  // torn down in order although the application never finished.
  EXPECT_NE(Position(log, "Channel check: detached"), std::string::npos) << log;
  EXPECT_NE(Position(log, "XrayClientPlugin destructor"), std::string::npos) << log;
}

// Events the platform sends on the event channel reach the application's listener: a test-only
// stream handler on "xray_client_windows_events" sends one as the listen arrives and one later.
class TestOnlyEvents : public toolkit::StreamHandler {
 public:
  explicit TestOnlyEvents(std::unique_ptr<toolkit::EventSink>* sink) : sink_(sink) {}
  std::optional<toolkit::StreamHandlerError> OnListen(const EncodableValue*,
                                                      std::unique_ptr<toolkit::EventSink> events) override {
    // Sent before OnListen returns, so the application's listener has to cope with an event that
    // comes as early as the listen itself. The sink is handed to the test afterwards, for the
    // later event.
    events->Success(EncodableMap{{EncodableValue("type"), EncodableValue("status")},
                                 {EncodableValue("data"), EncodableValue("stopped")}});
    *sink_ = std::move(events);
    return std::nullopt;
  }
  std::optional<toolkit::StreamHandlerError> OnCancel(const EncodableValue*) override {
    // Emptying the test's pointer is how the test learns of the cancel.
    sink_->reset();
    return std::nullopt;
  }

 private:
  // Borrowed from the test, which declares the sink outside the engine's block so that it outlives
  // this handler.
  std::unique_ptr<toolkit::EventSink>* sink_;
};

TEST(EmbeddedChannelsTest, PlatformEventsReachTheApplicationsListener) {
  SetEnvironmentVariableW(L"QUORVEL_NO_DIALOGS", L"1");
  // The handlers below hold references to these locals, so they are declared before the engine's
  // block and outlive it.
  std::vector<std::string> reports;
  auto reported = [&](const std::string& step) {
    return std::find(reports.begin(), reports.end(), step) != reports.end();
  };
  std::unique_ptr<toolkit::EventSink> sink;
  {
    toolkit::windows::EngineProject project;
    project.app_library = kCheckLibrary.wstring();
    toolkit::windows::ViewController engine(320, 240, project);
    ASSERT_TRUE(engine.has_engine()) << engine.load_error();
    toolkit::MethodChannel(engine.messenger(), "quorvel_check")
        .SetMethodCallHandler([&](const toolkit::MethodCall& call, std::unique_ptr<toolkit::MethodResult> result) {
          // The check library reports each step as a string argument; anything else is answered
          // but not recorded.
          if (const auto* step = std::get_if<std::string>(call.arguments())) reports.push_back(*step);
          result->Success();
        });
    // Plays the native plugin's part. The values come back through the check library's reports:
    // "stopped" as "getXrayStatus answered stopped", true as "stopXray answered true".
    toolkit::MethodChannel(engine.messenger(), "xray_client_windows")
        .SetMethodCallHandler([](const toolkit::MethodCall& call, std::unique_ptr<toolkit::MethodResult> result) {
          if (call.method_name() == "getXrayStatus") {
            result->Success(EncodableValue("stopped"));
          } else if (call.method_name() == "stopXray") {
            result->Success(EncodableValue(true));
          } else {
            result->NotImplemented();
          }
        });
    toolkit::EventChannel(engine.messenger(), "xray_client_windows_events")
        .SetStreamHandler(std::make_unique<TestOnlyEvents>(&sink));

    // Channel calls are delivered by this thread's message loop, so it has to be pumped; a plain
    // sleep would hold them back. The three reports may come in any order.
    ASSERT_TRUE(toolkit::windows::PumpMessagesUntil(
        [&] { return reported("event status") && reported("listen answered") && reported("getXrayStatus answered stopped"); },
        20000))
        << ::testing::PrintToString(reports);
    ASSERT_NE(sink, nullptr);
    // Uses the sink kept after OnListen returned, which shows that the stream stays open beyond
    // the listen call.
    sink->Success(EncodableMap{{EncodableValue("type"), EncodableValue("later")}});
    EXPECT_TRUE(toolkit::windows::PumpMessagesUntil([&] { return reported("event later"); }, 20000));

    // Runs while the engine and the handlers still exist, because the application calls stopXray
    // as it winds down and needs the answer.
    EXPECT_TRUE(engine.ShutDownApplication(std::chrono::seconds(20)));
    const auto detached = std::find(reports.begin(), reports.end(), "detached");
    ASSERT_NE(detached, reports.end());
    // The search starts at "detached", so an answer to stopXray recorded before it would not
    // count.
    EXPECT_NE(std::find(detached, reports.end(), "stopXray answered true"), reports.end());
  }
  // The sink was set before the shutdown, and nothing but OnCancel empties it.
  EXPECT_EQ(sink, nullptr) << "the application cancelled its listen as it stopped";
  std::error_code ignored;
  std::filesystem::remove("quorvel.log", ignored);
}

}  // namespace
