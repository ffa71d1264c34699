/*
 * Checks which names count as leftovers of an update and that the cleanup removes just those
 * entries from a folder. The name rule is tested alone first, then removeUpdateLeftovers runs on
 * real files in a temporary folder that is created anew for each test.
 */
#include "lib/updater/update_leftovers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;

TEST(UpdateLeftovers, NameRules) {
  // The prefix must stand at the start, in this exact letter case and with its final hyphen;
  // nothing has to follow it. That hyphen is what spares the .log file.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Quorvel-update-1.2.0.exe", true},
      {"Quorvel-update-1.2.0-files", true},
      {"Quorvel-update-1.2.0-files-backup", true},
      {"Quorvel-update-1.2.0.ps1", true},
      {"Quorvel-update-", true},
      {"Quorvel-update.log", false},
      {"Quorvel-delta-failed-1.2.0", false},
      {"Quorvel-backup-1.2.0-20260101120000", false},
      {"quorvel-update-1.2.0.exe", false},
      {"QUORVEL-UPDATE-1.2.0.exe", false},
      {"xQuorvel-update-1", false},
      {"quorvel_task1", false},
  };
  for (const auto& [name, leftover] : cases) {
    EXPECT_EQ(isUpdateLeftoverName(name), leftover) << name;
  }
}

class UpdateLeftoversFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name is part of the path, so tests of this fixture do not share a folder.
    temp_ = fs::temp_directory_path() /
            ("quorvel-leftovers-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left, which would otherwise show up in the
    // listing.
    fs::remove_all(temp_);
    fs::create_directories(temp_);
  }
  void TearDown() override { fs::remove_all(temp_); }

  // Creates missing parent folders first, because ofstream does not create them.
  void file(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }

  fs::path temp_;
};

TEST_F(UpdateLeftoversFolder, RemovesUpdateEntriesAndKeepsTheRest) {
  file(temp_ / "Quorvel-update-1.2.0.exe");
  file(temp_ / "Quorvel-update-1.2.0.ps1");
  // A matching folder must go with everything in it, however deep.
  file(temp_ / "Quorvel-update-1.2.0-files" / "data" / "deep" / "a.bin");
  file(temp_ / "Quorvel-update-1.2.0-files-backup" / "Quorvel.exe");
  file(temp_ / "Quorvel-update.log");
  file(temp_ / "Quorvel-delta-failed-1.2.0");
  file(temp_ / "quorvel-update-lower.exe");
  file(temp_ / "other" / "Quorvel-update-nested.exe");

  removeUpdateLeftovers(temp_);

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(temp_)) left.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted before comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Quorvel-delta-failed-1.2.0", "Quorvel-update.log", "other",
                                            "quorvel-update-lower.exe"}));
  // Only direct entries are judged: a matching name inside an unrelated folder stays.
  EXPECT_TRUE(fs::exists(temp_ / "other" / "Quorvel-update-nested.exe"));
}

TEST_F(UpdateLeftoversFolder, MissingFolderAndNoMatchesChangeNothing) {
  // A folder that does not exist must be accepted quietly; an exception here would fail the test.
  removeUpdateLeftovers(temp_ / "missing");
  file(temp_ / "keep.txt");
  removeUpdateLeftovers(temp_);
  EXPECT_TRUE(fs::exists(temp_ / "keep.txt"));
}

}  // namespace
}  // namespace app
