/*
 * Runs the clean-up of update leftovers on real Windows files: with one entry locked by an open
 * handle, and with a directory link that points out of the temporary folder. Each test works in a
 * folder named after itself.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "lib/updater/tree_removal.h"
#include "lib/updater/update_leftovers.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class UpdateLeftoversWin32 : public ::testing::Test {
 public:
  UpdateLeftoversWin32() {
    fs::remove_all(root_);
    fs::create_directories(tmp_);
  }
  ~UpdateLeftoversWin32() override { fs::remove_all(root_); }

  fs::path root_ = fs::temp_directory_path() /
                   ("quorvel-leftovers-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::path tmp_ = root_ / "tmp";
};

TEST_F(UpdateLeftoversWin32, AnEntryInUseStaysAndTheOthersGo) {
  for (const char* name : {"Quorvel-update-1.exe", "Quorvel-update-2.exe", "Quorvel-update-3.exe"}) {
    std::ofstream(tmp_ / name) << "x";
  }
  // Held open without delete sharing, as a running installer would be.
  HANDLE held = CreateFileW((tmp_ / "Quorvel-update-2.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  // Entry 2 cannot be deleted while the handle is open. Entry 3 shows that the clean-up goes on
  // after such a failure.
  removeUpdateLeftovers(tmp_);
  // Closed before the checks, because a failed check or the fixture's own remove_all must not meet
  // a file that is still locked.
  CloseHandle(held);

  EXPECT_FALSE(fs::exists(tmp_ / "Quorvel-update-1.exe"));
  EXPECT_TRUE(fs::exists(tmp_ / "Quorvel-update-2.exe"));
  EXPECT_FALSE(fs::exists(tmp_ / "Quorvel-update-3.exe"));
}

TEST_F(UpdateLeftoversWin32, DirectoryLinksAreRemovedNotEntered) {
  // Lies outside the cleaned folder and is reachable from it just through the link, so a lost
  // keep.txt would mean that the removal had followed the link.
  const fs::path precious = root_ / "precious";
  fs::create_directories(precious);
  std::ofstream(precious / "keep.txt") << "x";
  fs::create_directories(tmp_ / "Quorvel-update-1-files");
  const fs::path link = tmp_ / "Quorvel-update-1-files" / "link";
  const bool made = CreateSymbolicLinkW(link.c_str(), precious.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  const DWORD attributes = GetFileAttributesW(link.c_str());
  // Wine makes links it cannot resolve again; only a real reparse point tests anything.
  if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "no working directory links here";
  }
  // Makes sure the removal code's own test recognises this link before its effect is checked.
  ASSERT_TRUE(isLinkOrJunction(link));

  removeUpdateLeftovers(tmp_);

  EXPECT_FALSE(fs::exists(tmp_ / "Quorvel-update-1-files"));
  EXPECT_TRUE(fs::exists(precious / "keep.txt"));
}

}  // namespace
}  // namespace app
