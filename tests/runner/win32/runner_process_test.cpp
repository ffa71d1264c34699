// Starts the real Quorvel.exe under Wine and drives it from outside, as a user would.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "runner/runner_policy.h"
#include "tests/runner/win32/runner_test_support.h"

namespace {

using namespace quorvel::testing;

// When this binary runs under the name "xray.exe" it is the stale child program of the tests:
// it only waits to be ended.
const bool kIsStandInChild = [] {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (_wcsicmp(std::filesystem::path(path).filename().c_str(), L"xray.exe") == 0) {
    Sleep(INFINITE);
  }
  return false;
}();

const std::wstring kQuorvel = WindowsPath(std::string(QUORVEL_BIN_DIR) + "/Quorvel.exe");

class RunnerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(MainWindow(), nullptr) << "another Quorvel.exe runs in this Wine prefix"; }
  void TearDown() override {
    if (HWND window = MainWindow()) PostMessageW(window, WM_COMMAND, quorvel::kCommandExit, 0);
    WaitFor([] { return MainWindow() == nullptr; }, kLimit);
  }
};

TEST_F(RunnerProcessTest, SingleInstanceHidesToTrayAndQuitsFromTheTrayMenu) {
  Process first = Start(kQuorvel);
  ASSERT_NE(first.handle, nullptr);
  ASSERT_TRUE(WaitFor([] { return MainWindow() != nullptr && IsWindowVisible(MainWindow()); }, kLimit));

  // A second start raises the first and ends with 0; the first keeps running.
  ShowWindow(MainWindow(), SW_HIDE);
  Process second = Start(kQuorvel);
  EXPECT_EQ(second.WaitExitCode(kExitLimitMs), 0u);
  EXPECT_TRUE(first.Running()) << "first ended with " << std::hex << first.WaitExitCode(0);
  EXPECT_TRUE(WaitFor([] { return IsWindowVisible(MainWindow()) != FALSE; }, kLimit));

  // Closing the window hides it to the tray.
  SendToRunner(MainWindow(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(MainWindow()));
  EXPECT_TRUE(first.Running());

  // A left click on the tray icon brings it back.
  SendToRunner(MainWindow(), quorvel::kTrayCallbackMessage, quorvel::kTrayIconId, WM_LBUTTONUP);
  EXPECT_TRUE(IsWindowVisible(MainWindow()));

  // "Exit" ends the process with 0.
  PostMessageW(MainWindow(), WM_COMMAND, quorvel::kCommandExit, 0);
  EXPECT_EQ(first.WaitExitCode(kExitLimitMs), 0u);
  EXPECT_EQ(MainWindow(), nullptr);
}

TEST_F(RunnerProcessTest, AutostartStartsHiddenInTheTray) {
  // A copy of its own, so that its log holds this start alone.
  const auto folder = std::filesystem::temp_directory_path() / "quorvel-runner-autostart";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  const std::filesystem::path bin = std::filesystem::path(kQuorvel).parent_path();
  for (const char* item : {"Quorvel.exe", "app.dll", "assets"}) {
    std::filesystem::copy(bin / item, folder / item, std::filesystem::copy_options::recursive);
  }
  const auto log = [&] { return ReadShared(folder / "quorvel.log"); };
  Process runner = Start((folder / "Quorvel.exe").wstring(), L"--autostart");
  ASSERT_NE(runner.handle, nullptr);
  ASSERT_TRUE(WaitFor([] { return MainWindow() != nullptr; }, kLimit));
  // A hidden start stays hidden through its first frame.
  ASSERT_TRUE(WaitFor([&] { return log().find("First frame drawn") != std::string::npos; }, kLimit)) << log();
  EXPECT_NE(log().find("First frame drawn; the window stays in the tray"), std::string::npos) << log();
  EXPECT_FALSE(IsWindowVisible(MainWindow()));
  SendToRunner(MainWindow(), WM_COMMAND, quorvel::kCommandOpen, 0);
  EXPECT_TRUE(IsWindowVisible(MainWindow()));

  // The end of the Windows session destroys the window like "Exit" does.
  EXPECT_EQ(SendToRunner(MainWindow(), WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(runner.WaitExitCode(kExitLimitMs), 0u);
  runner = Process();
  WaitFor([&] { return std::filesystem::remove_all(folder, ignored) != static_cast<std::uintmax_t>(-1); },
          std::chrono::seconds(10));
}

// The window can be found while the engine still starts; the end of the session may come then.
TEST_F(RunnerProcessTest, SessionEndDuringTheStartEndsTheRunnerWithZero) {
  Process runner = Start(kQuorvel, L"--autostart");
  ASSERT_NE(runner.handle, nullptr);
  ASSERT_TRUE(WaitFor([] { return MainWindow() != nullptr; }, kLimit));
  EXPECT_EQ(SendToRunner(MainWindow(), WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(runner.WaitExitCode(kExitLimitMs), 0u);
  EXPECT_EQ(MainWindow(), nullptr);
}

TEST_F(RunnerProcessTest, StaleChildProgramsAreEndedAtStartAndAtExit) {
  const auto folder = std::filesystem::temp_directory_path() / "quorvel-runner-test";
  std::filesystem::create_directories(folder);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const auto stand_in = folder / "xray.exe";
  std::filesystem::copy_file(self, stand_in, std::filesystem::copy_options::overwrite_existing);

  Process stale = Start(stand_in.wstring());
  ASSERT_NE(stale.handle, nullptr);
  ASSERT_TRUE(stale.Running());
  Process runner = Start(kQuorvel);
  EXPECT_NE(stale.WaitExitCode(kExitLimitMs), STILL_ACTIVE) << "stale xray.exe survived the start";
  ASSERT_TRUE(WaitFor([] { return MainWindow() != nullptr; }, kLimit));

  Process late = Start(stand_in.wstring());
  ASSERT_TRUE(late.Running());
  PostMessageW(MainWindow(), WM_COMMAND, quorvel::kCommandExit, 0);
  EXPECT_EQ(runner.WaitExitCode(kExitLimitMs), 0u);
  EXPECT_NE(late.WaitExitCode(kExitLimitMs), STILL_ACTIVE) << "xray.exe survived the exit";
}

TEST_F(RunnerProcessTest, WithoutTheApplicationLibraryTheRunnerExitsWithOneNotACrash) {
  const auto folder = std::filesystem::temp_directory_path() / "quorvel-runner-no-app";
  std::filesystem::create_directories(folder);
  const auto lonely = folder / "Quorvel.exe";
  std::filesystem::copy_file(std::filesystem::path(kQuorvel), lonely, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(folder / "app.dll");
  SetEnvironmentVariableW(L"QUORVEL_NO_DIALOGS", L"1");  // the error goes to stderr, not a dialog
  Process runner = Start(lonely.wstring());
  SetEnvironmentVariableW(L"QUORVEL_NO_DIALOGS", nullptr);
  ASSERT_NE(runner.handle, nullptr);
  EXPECT_EQ(runner.WaitExitCode(kExitLimitMs), 1u);
  EXPECT_EQ(MainWindow(), nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace
