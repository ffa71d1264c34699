#include "plugin/win32/xray_core.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <thread>

#include "plugin/win32/child_launch.h"
#include "tests/plugin/step_log_recorder.h"
#include "tests/plugin/win32/standin_env.h"

namespace quorvel {
namespace {

// Beside the runner, where the core's own configuration goes; never the user's temporary folder.
std::string TestFilePath() { return JoinPath(TestRunnerFolder(), "xray_test_config.json"); }

uint32_t ReportedPid(const std::string& report) {
  return static_cast<uint32_t>(std::stoul(report.substr(report.find("pid: ") + 5)));
}

// An id that cannot be opened counts as gone. Otherwise the wait allows up to 20 seconds, since a
// process told to end may take a moment to be signalled.
bool ProcessGone(uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (!process) return true;
  const bool gone = WaitForSingleObject(process, 20000) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

struct TestCase {
  const char* steps;
  uint32_t timeout_ms;
  bool ok;
};

TEST(XrayConfigTest, AnswersByExitCodeAndAlwaysRemovesTheFile) {
  PrivateTempFolder temp;
  TempDir reports("xray_test_reports");
  ScopedEnv report("QUORVEL_STANDIN_REPORT", reports.path());
  for (const TestCase& c : {TestCase{"exit=0", 60000, true}, TestCase{"exit=23", 60000, false},
                            TestCase{"hang", 2000, false}}) {
    ScopedEnv behaviour("QUORVEL_STANDIN_XRAY_TEST", c.steps);
    std::filesystem::remove(reports.File("xray-test.txt"));
    EXPECT_EQ(RunXrayConfigTest("{\"log\":{}}\n", c.timeout_ms), c.ok) << c.steps;
    EXPECT_FALSE(std::filesystem::exists(TestFilePath())) << c.steps;
    EXPECT_FALSE(std::filesystem::exists(JoinPath(TemporaryFolder(), "xray_test_config.json"))) << c.steps;
    const std::string seen = ReadFileBytes(reports.File("xray-test.txt"));
    // A loaded machine may end the hung test before it wrote what it saw.
    if (seen.empty() && !c.ok && std::string(c.steps) == "hang") continue;
    EXPECT_NE(seen.find(" test -config \"" + TestFilePath() + "\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("config: {\"log\":{}}\r\n"), std::string::npos) << seen;
    EXPECT_TRUE(ProcessGone(ReportedPid(seen))) << c.steps;
  }
}

TEST(XrayCore, OutputArrivesInChunksOfAtMost4095Bytes) {
  TempDir dir("xray_output");
  const std::string config = dir.File("xray_config.json");
  ASSERT_TRUE(WriteChildConfigFile(config, "{}\n", true));
  ScopedEnv behaviour("QUORVEL_STANDIN_XRAY", "print=5000,exit=0");
  XrayCoreLaunch core = LaunchXrayCore(config);
  std::atomic<bool> running{true};
  std::vector<size_t> chunks;
  std::mutex mutex;
  // The log callback runs on the monitor's thread, hence the mutex; 13 is the length of "Xray
  // stdout: ", so only the payload is counted.
  const StepLog log([&](int, const std::string& line) {
    if (line.rfind("Xray stdout: ", 0) == 0) {
      std::lock_guard lock(mutex);
      chunks.push_back(line.size() - 13);
    }
  });
  const HANDLE process = core.process.process.get();
  std::thread monitor([&] { MonitorXrayOutput(core.output.read.get(), running, process, log); });
  const bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
  EXPECT_TRUE(ended);
  if (!ended) TerminateProcess(process, 9);
  // The runner's write end keeps the pipe open; closing it ends the monitor's read.
  core.output.write.reset();
  monitor.join();
  // The flag stays true until the monitor has returned, which shows that the closed pipe ended it
  // and not the flag.
  running = false;
  const std::string banner = "xray stand-in: config read (3 bytes)\r\n";
  // The banner is 38 bytes, so 5038 must arrive in total; with at most 4095 in a chunk that takes
  // two or more.
  EXPECT_EQ(std::accumulate(chunks.begin(), chunks.end(), size_t{0}), banner.size() + 5000);
  for (size_t chunk : chunks) EXPECT_LE(chunk, 4095u);
  EXPECT_GE(chunks.size(), 2u);
}

}  // namespace
}  // namespace quorvel
