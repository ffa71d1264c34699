/*
 * Exercises flushed writes and replacing moves on real files, in a temporary folder named after
 * the running test. The write returns an optional failure, so a false result means success; the
 * move returns an error code, with 0 for success.
 */
#include "base/durable_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class DurableFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("durable_file_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path folder_;
};

TEST_F(DurableFileTest, WritesEmptiesAndReplaces) {
  const fs::path file = folder_ / "a.json";
  ASSERT_FALSE(WriteFileFlushed(file, "first, longer text", 0600));
  // The 6 bytes of "second" go over 18; without emptying the file first it would read "second
  // longer text".
  ASSERT_FALSE(WriteFileFlushed(file, "second", 0600));
  EXPECT_EQ(Read(file), "second");

  const fs::path next = folder_ / "a.json.tmp";
  // The explicit length of 4 keeps the leading NUL, which would otherwise end the text at once.
  ASSERT_FALSE(WriteFileFlushed(next, std::string("\0new", 4), 0600));
  EXPECT_EQ(MoveFileOver(next, file), 0);
  EXPECT_EQ(Read(file), std::string("\0new", 4));
  EXPECT_FALSE(fs::exists(next));
  SyncFolder(folder_);
}

TEST_F(DurableFileTest, FailuresNameTheStepAndTheSystemError) {
  // The parent folder doesn't exist, so the file can't even be created.
  const auto failure = WriteFileFlushed(folder_ / "missing" / "a.json", "text", 0600);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->step, FileWriteFailure::Step::kCreate);
  EXPECT_NE(failure->code, 0);
  EXPECT_NE(MoveFileOver(folder_ / "absent", folder_ / "a.json"), 0);
  EXPECT_FALSE(fs::exists(folder_ / "a.json"));
}

}  // namespace
}  // namespace quorvel
