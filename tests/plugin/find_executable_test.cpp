/*
 * Checks the search for a program beside the runner: the runner's own folder comes first, then the
 * runtime folder below it, and a std::runtime_error ends a search that finds neither. The fixture
 * gives each test a fresh tree under the temporary folder, the tests touch files in it, and the
 * recorder passed as the log shows which branch was taken.
 */
#include "plugin/find_executable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/plugin/step_log_recorder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class FindExecutableTest : public testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the path keeps tests that run in parallel processes out of each other's
    // trees.
    root_ = fs::temp_directory_path() /
            ("quorvel_find_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "app" / "runtime");
    runner_ = (root_ / "app" / "Quorvel.exe").string();
  }
  void TearDown() override { fs::remove_all(root_); }
  void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

  fs::path root_;
  std::string runner_;
  LogRecorder recorder_;
};

TEST_F(FindExecutableTest, PrefersTheRunnersFolder) {
  Touch(root_ / "app" / "xray.exe");
  Touch(root_ / "app" / "runtime" / "xray.exe");
  const std::string found = FindExecutableBeside(runner_, "xray.exe", recorder_.Log());
  EXPECT_EQ(fs::path(found), root_ / "app" / "xray.exe");
  EXPECT_TRUE(recorder_.Has("INFO Found executable in app dir: " + found));
}

TEST_F(FindExecutableTest, FallsBackToRuntime) {
  Touch(root_ / "app" / "runtime" / "sing-box.exe");
  const std::string found = FindExecutableBeside(runner_, "sing-box.exe", recorder_.Log());
  EXPECT_EQ(fs::path(found), root_ / "app" / "runtime" / "sing-box.exe");
  EXPECT_TRUE(recorder_.Has("INFO Found executable in runtime dir: " + found));
}

TEST_F(FindExecutableTest, NeverTheCurrentFolder) {
  // The file lies in the current folder, one level above the runner's, where a search by bare name
  // would find it.
  Touch(root_ / "xray.exe");
  const fs::path previous = fs::current_path();
  fs::current_path(root_);
  EXPECT_THROW(
      {
        try {
          FindExecutableBeside(runner_, "xray.exe", recorder_.Log());
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "Executable not found: xray.exe");
          // Thrown on so that EXPECT_THROW, which checks the type, still sees the error after its
          // text was compared.
          throw;
        }
      },
      std::runtime_error);
  // Restored before TearDown, since Windows does not remove a folder that is a process's current
  // one.
  fs::current_path(previous);
  EXPECT_TRUE(recorder_.Has("ERROR Executable not found: xray.exe"));
}

TEST_F(FindExecutableTest, UnknownRunnerPathFails) {
  EXPECT_THROW(FindExecutableBeside(std::nullopt, "xray.exe", recorder_.Log()), std::runtime_error);
  EXPECT_TRUE(recorder_.Has("WARN GetModuleFileNameA failed while searching for executable: xray.exe"));
}

}  // namespace
}  // namespace quorvel
