/*
 * Checks that clearing update leftovers removes symbolic links without touching their targets, and
 * that an entry which cannot be removed does not stop the others from going. Each test builds its
 * own folder under the system's temporary directory and runs the removal on it once.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "lib/updater/tree_removal.h"
#include "lib/updater/update_leftovers.h"

namespace app {
namespace {

namespace fs = std::filesystem;

TEST(UpdateLeftoversLinks, LinksAreRemovedNeverFollowed) {
  const fs::path temp = fs::temp_directory_path() / "quorvel-leftover-links";
  // Clears what an earlier, interrupted run may have left.
  fs::remove_all(temp);
  const fs::path precious = temp / "precious";
  fs::create_directories(precious / "sub");
  std::ofstream(precious / "sub" / "keep.txt") << "x";
  std::ofstream(precious / "keep2.txt") << "x";
  const fs::path tmp = temp / "tmp";
  fs::create_directories(tmp / "Quorvel-update-1-files");
  // A link at the top level and one inside a staging folder, both to the precious folder.
  fs::create_directory_symlink(precious, tmp / "Quorvel-update-2-files");
  // This one is met only while the staging folder's contents are being deleted, where following it
  // would empty the precious folder.
  fs::create_directory_symlink(precious, tmp / "Quorvel-update-1-files" / "inner");
  fs::create_symlink(precious / "keep2.txt", tmp / "Quorvel-update-3.exe");

  removeUpdateLeftovers(tmp);

  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_TRUE(fs::exists(precious / "sub" / "keep.txt"));
  EXPECT_TRUE(fs::exists(precious / "keep2.txt"));
  fs::remove_all(temp);
}

TEST(UpdateLeftoversLinks, EntriesThatCannotBeRemovedAreSkipped) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
  const fs::path tmp = fs::temp_directory_path() / "quorvel-leftover-locked";
  fs::remove_all(tmp);
  fs::create_directories(tmp / "Quorvel-update-a-files" / "locked");
  std::ofstream(tmp / "Quorvel-update-a-files" / "locked" / "f") << "x";
  std::ofstream(tmp / "Quorvel-update-b.exe") << "x";
  // Without write permission on the folder, the file in it cannot be unlinked, so its parents
  // cannot be removed either.
  fs::permissions(tmp / "Quorvel-update-a-files" / "locked", fs::perms::owner_read | fs::perms::owner_exec);

  removeUpdateLeftovers(tmp);

  EXPECT_TRUE(fs::exists(tmp / "Quorvel-update-a-files" / "locked" / "f"));
  EXPECT_FALSE(fs::exists(tmp / "Quorvel-update-b.exe"));
  // The permission has to come back first, or the cleanup would fail on the same file.
  fs::permissions(tmp / "Quorvel-update-a-files" / "locked", fs::perms::owner_all);
  fs::remove_all(tmp);
}

}  // namespace
}  // namespace app
