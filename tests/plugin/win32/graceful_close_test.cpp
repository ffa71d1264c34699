#include "plugin/win32/graceful_close.h"

#include <gtest/gtest.h>

#include "plugin/win32/child_launch.h"
#include "tests/plugin/win32/standin_env.h"

namespace quorvel {
namespace {

// A sing-box stand-in started as the plugin starts sing-box, behaving as told.
class StandinTunnel {
 public:
  StandinTunnel(const TempDir& dir, const std::string& steps, DWORD flags) {
    const std::string config = dir.File("sing_box_tun.json");
    WriteChildConfigFile(config, "{}\n", false);
    // Both variables have to hold only until LaunchChild returns, because the child has its own
    // copy of the environment from then on.
    ScopedEnv behaviour("QUORVEL_STANDIN_SING_BOX", steps);
    ScopedEnv report("QUORVEL_STANDIN_REPORT", dir.path());
    ChildLaunch launch;
    launch.command_line = Quoted(StandinPath("sing-box.exe")) + " run -c " + Quoted(config);
    launch.flags = flags;
    launch.hide_window = true;
    launch.job_warning = "the stand-in joins no job: ";
    DWORD error = 0;
    child_ = LaunchChild(launch, &error);
    EXPECT_TRUE(child_) << error;
    // A stand-in that waits for a request says when it takes one.
    const bool waits = steps.find("close") != std::string::npos ||
                       steps.find("console") != std::string::npos;
    if (child_ && waits) {
      const std::string ready = dir.File("sing-box.ready");
      EXPECT_TRUE(WaitUntil([&] { return GetFileAttributesA(ready.c_str()) != INVALID_FILE_ATTRIBUTES; }))
          << "the stand-in never took requests";
    }
  }
  ~StandinTunnel() {
    if (!child_) return;
    TerminateProcess(process(), 9);
    WaitForSingleObject(process(), 20000);
  }
  HANDLE process() const { return child_ ? child_->process.get() : nullptr; }
  uint32_t pid() const { return child_ ? child_->id : 0; }
  // Without a child the handle is null, the wait fails and the answer is false.
  bool EndsWithin(DWORD ms) { return WaitForSingleObject(process(), ms) == WAIT_OBJECT_0; }

 private:
  std::optional<SpawnedProcess> child_;
};

// Wine's console host loses some new consoles at once: a windowless console serves as well.
const DWORD kTunnelFlags =
    (RunningUnderWine() ? CREATE_NO_WINDOW : CREATE_NEW_CONSOLE) | CREATE_NEW_PROCESS_GROUP;

TEST(GracefulClose, WindowCloseRequestEndsAProgramWithAWindow) {
  TempDir dir("gui_close");
  StandinTunnel tunnel(dir, "close", kTunnelFlags);
  ASSERT_TRUE(WaitUntil([&] { return !ListProcessWindows(tunnel.pid()).empty(); }));
  EXPECT_TRUE(RequestGuiCloseForProcess(tunnel.process(), tunnel.pid(), 15000));
}

TEST(GracefulClose, IgnoredRequestTimesOut) {
  TempDir dir("gui_ignored");
  StandinTunnel tunnel(dir, "hang", kTunnelFlags);
  EXPECT_FALSE(RequestGuiCloseForProcess(tunnel.process(), tunnel.pid(), 300));
}

TEST(GracefulClose, EndedProcessHasNoTargets) {
  TempDir dir("gui_ended");
  StandinTunnel tunnel(dir, "exit=0", kTunnelFlags);
  ASSERT_TRUE(tunnel.EndsWithin(20000));
  // The tunnel still holds its process handle, which keeps Windows from giving this id to another
  // program during the checks.
  EXPECT_TRUE(ListProcessThreadIds(tunnel.pid()).empty());
  EXPECT_FALSE(RequestGuiCloseForProcess(tunnel.process(), tunnel.pid(), 5000));
}

TEST(GracefulClose, CtrlCEndsTheTunnelAndSparesTheRunner) {
  TempDir dir("console_ctrl_c");
  StandinTunnel tunnel(dir, "console", kTunnelFlags);
  // Event 0 is CTRL_C_EVENT; the next test sends 1, CTRL_BREAK_EVENT.
  EXPECT_TRUE(SendConsoleCtrlToProcessGroup(tunnel.pid(), 0));
  // Still here: the event raised on the console did not end the test process.
  if (RunningUnderWine()) {
    GTEST_SKIP() << "Wine raises CTRL+C only in the caller's own process group";
  }
  EXPECT_TRUE(tunnel.EndsWithin(20000));
}

TEST(GracefulClose, CtrlBreakGoesToTheTunnelsOwnGroup) {
  TempDir dir("console_ctrl_break");
  StandinTunnel tunnel(dir, "console", CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP);
  if (!SendConsoleCtrlToProcessGroup(tunnel.pid(), 1)) {
    GTEST_SKIP() << "this system cannot raise CTRL+BREAK (Wine)";
  }
  EXPECT_TRUE(tunnel.EndsWithin(20000));
}

TEST(GracefulClose, ConsoleEventWithoutConsoleFails) {
  // To GenerateConsoleCtrlEvent group 0 means every process on the caller's own console, this test
  // program included, so 0 has to be refused.
  EXPECT_FALSE(SendConsoleCtrlToProcessGroup(0, 1));
  EXPECT_FALSE(SendConsoleCtrlToProcessGroup(0x7ffffff0u, 1));
}

}  // namespace
}  // namespace quorvel
