/*
 * Drives the start-at-log-on service with a fake process runner in place of schtasks. A test
 * queues results with answer, calls the service, settles the future on a virtual time loop, and
 * then looks at the recorded requests. For a create request the fake also reads the task document
 * from disk, as the real tool would, and keeps its bytes for comparison.
 */
#include "lib/updater/windows_autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lib/updater/autostart_task.h"
#include "platform/process_runner.h"
#include "platform/protected_folder.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class WindowsAutostartTest : public ::testing::Test {
 public:
  WindowsAutostartTest() {
    fs::remove_all(root_);
    fs::create_directories(root_ / "tmp");
  }

  // The document has to be read during the call, because the service removes its folder afterwards
  // and the test could no longer open it.
  platform::ProcessResult schtasks(const platform::ProcessRequest& request) {
    // The task document as schtasks would read it.
    if (request.arguments.size() > 4 && request.arguments[0] == "/Create") {
      std::ifstream in(request.arguments[4], std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      documents_.push_back(bytes.str());
    }
    // With no queued answer the run returns a default result; otherwise the answers are used up in
    // the order in which they were queued.
    if (results_.empty()) return {};
    platform::ProcessResult result = results_.front();
    results_.erase(results_.begin());
    return result;
  }
  const std::vector<platform::ProcessRequest>& runs() const { return runner_.requests(); }
  ~WindowsAutostartTest() override { fs::remove_all(root_); }

  template <class T>
  toolkit::Future<T> settle(toolkit::Future<T> future) {
    EXPECT_TRUE(loop_.runUntil([&] { return future.isCompleted(); }));
    return future;
  }

  // An exception of another type gives the fixed text at the end, so a comparison with the
  // expected message fails readably instead of throwing out of the test. The future must hold an
  // error, since a null pointer may not be rethrown.
  std::string failureText(const toolkit::Future<void>& future) {
    try {
      std::rethrow_exception(future.errorPtr());
    } catch (const AutostartError& e) {
      return e.what();
    } catch (...) {
    }
    return "(no AutostartError)";
  }

  void answer(int exitCode, std::string output = "") {
    platform::ProcessResult result;
    result.exitCode = exitCode;
    result.standardOutput = std::move(output);
    results_.push_back(result);
  }

  toolkit::VirtualTimeLoop loop_;
  fs::path root_ = fs::temp_directory_path() /
                   ("quorvel-autostart-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  // The ampersand and the angle brackets have a meaning in XML, so the paths in the task document
  // are right only if they are escaped.
  fs::path app_ = root_ / "R&D <apps>";
  fs::path protected_ = root_ / "machine" / "Quorvel";
  platform::FixedPaths paths_{{.executable = app_ / "Quorvel.exe", .temp = root_ / "tmp", .localAppData = root_,
                               .roamingAppData = root_, .system = root_ / "System32", .machineData = root_ / "machine"}};
  std::vector<platform::ProcessResult> results_;
  // The callback reaches results_ and documents_ through this. It runs when a test starts a
  // process, by which time the later-declared documents_ exists too.
  platform::FakeProcessRunner runner_{[this](const platform::ProcessRequest& r) { return schtasks(r); }};
  // Declared after the runner and the paths it is given, so it is destroyed before them.
  WindowsAutostart autostart_{runner_, paths_, "CORP\\a&b"};
  std::vector<std::string> documents_;
};

TEST_F(WindowsAutostartTest, IsEnabledFollowsTheQueryExitCode) {
  // Exit code 0 of the query means that the task exists, and 1 that it does not; neither is an
  // error.
  answer(0);
  answer(1);
  EXPECT_TRUE(settle(autostart_.isEnabled()).get());
  EXPECT_FALSE(settle(autostart_.isEnabled()).get());
  ASSERT_EQ(runs().size(), 2u);
  EXPECT_EQ(runs()[0].program, root_ / "System32" / "schtasks.exe");
  EXPECT_EQ(runs()[0].arguments, schtasksQueryArguments());
}

// The document goes through a folder that only Administrators and SYSTEM may change, never
// through the user's temporary folder.
TEST_F(WindowsAutostartTest, SwitchingOnRegistersTheTaskDocumentAndRemovesItsFolder) {
  answer(0);
  answer(0);
  EXPECT_FALSE(settle(autostart_.setEnabled(true)).hasError());
  EXPECT_FALSE(settle(autostart_.setEnabled(true)).hasError());

  ASSERT_EQ(runs().size(), 2u);
  for (const auto& run : runs()) {
    EXPECT_EQ(run.program, root_ / "System32" / "schtasks.exe");
    ASSERT_EQ(run.arguments.size(), 6u);
    // The path holds a part that differs per call, so it is read from the request and then put
    // into the expected argument list.
    const fs::path taskFile = run.arguments[4];
    EXPECT_EQ(run.arguments, schtasksCreateArguments(taskFile.string()));
    EXPECT_EQ(taskFile.filename(), "task.xml");
    EXPECT_EQ(taskFile.parent_path().parent_path(), protected_);
    EXPECT_TRUE(taskFile.parent_path().filename().string().starts_with("quorvel_task"));
  }
  // Two calls use two folders, so one cannot overwrite or delete the document of the other.
  EXPECT_NE(runs()[0].arguments[4], runs()[1].arguments[4]);
  ASSERT_EQ(documents_.size(), 2u);
  // The fake stored the bytes as they were on disk, so this also checks the UTF-16 encoding and
  // the byte order mark, not just the text.
  EXPECT_EQ(documents_[0],
            utf16LeWithBom(autostartTaskXml("CORP\\a&b", (app_ / "Quorvel.exe").string(), app_.string())));
  EXPECT_TRUE(fs::is_empty(protected_));
#ifndef _WIN32  // Wine keeps no access lists to check
  EXPECT_TRUE(platform::isProtectedFolder(protected_));
#endif
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

TEST_F(WindowsAutostartTest, FailuresCarryTheToolOutput) {
  answer(1, "ERROR: Access is denied.\r\n");
  auto on = settle(autostart_.setEnabled(true));
  EXPECT_EQ(failureText(on), "schtasks: ERROR: Access is denied.");
  // The folder with the document is removed after a failed run as well.
  EXPECT_TRUE(fs::is_empty(protected_));

  // A tool that fails without printing anything still gives an AutostartError, with nothing after
  // the colon.
  answer(1, "");
  auto off = settle(autostart_.setEnabled(false));
  EXPECT_EQ(failureText(off), "schtasks:");
  EXPECT_EQ(runs().back().arguments, schtasksDeleteArguments());
}

}  // namespace
}  // namespace app
