// A folder only this user may change, and what takes the place of one that is not.
#include "platform/protected_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/platform/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Checks on real directories that ensureProtectedFolder keeps a folder that is already private and
// replaces anything else found under that name. The count of siblings named after the folder plus
// ".untrusted-" tells the two outcomes apart: 0 when it was kept, 1 when it was replaced.
int movedAside(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder.parent_path()))
    count += entry.path().filename().string().starts_with(folder.filename().string() + ".untrusted-");
  return count;
}

TEST(ProtectedFolderTest, IsMadeForThisUserAloneAndKeptWithItsFiles) {
  TempDir dir;
  const fs::path folder = dir.path() / "Quorvel";
  ensureProtectedFolder(folder);
  struct stat info {};
  // lstat describes the entry itself, so a link to a private folder would not pass for one.
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(isProtectedFolder(folder));

  std::ofstream(folder / "staged") << "x";
  ensureProtectedFolder(folder);
  EXPECT_TRUE(fs::exists(folder / "staged"));
  EXPECT_EQ(movedAside(folder), 0);
}

TEST(ProtectedFolderTest, AnythingElseOfThatNameIsMovedAsideAndTheFolderMadeAnew) {
  struct Case {
    const char* name;
    void (*arrange)(const fs::path& folder, const fs::path& elsewhere);
  };
  const Case cases[] = {
      {"open to all", [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         // Set in a separate step because the mode given at creation is reduced by the process's
         // umask.
         fs::permissions(f, fs::perms::all);
         std::ofstream(f / "planted") << "x";
       }},
      {"writable by the group", [](const fs::path& f, const fs::path&) {
         fs::create_directory(f, f.parent_path());
         // This replaces whatever mode creation gave: the result is 0720, one bit more than the
         // private 0700.
         fs::permissions(f, fs::perms::owner_all | fs::perms::group_write);
       }},
      {"a link to another folder", [](const fs::path& f, const fs::path& elsewhere) {
         fs::create_directory_symlink(elsewhere, f);
       }},
      {"a file", [](const fs::path& f, const fs::path&) { std::ofstream(f) << "x"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parent for each case, so entries moved aside earlier do not add to the count.
    TempDir dir;
    const fs::path folder = dir.path() / "Quorvel";
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    std::ofstream(elsewhere / "theirs") << "x";
    c.arrange(folder, elsewhere);

    ensureProtectedFolder(folder);

    EXPECT_TRUE(isProtectedFolder(folder));
    // In the link case this also shows that the name no longer leads to elsewhere, which still
    // holds a file.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(movedAside(folder), 1);
    EXPECT_TRUE(fs::exists(elsewhere / "theirs"));  // a link is moved, never followed
  }
}

}  // namespace
}  // namespace platform
