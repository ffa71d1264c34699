/*
 * Checks that reading or trimming a log by its tail keeps whole lines, on real files in a folder
 * of the test's own. ReadFileTail reports the bytes and whether they are the whole file, while
 * TrimFileToTail cuts in place and says whether it did. Binary mode keeps line ends at one byte on
 * Windows too, so the byte counts in the cases hold.
 */
#include "base/log_file_bound.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class LogFileBoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("log_file_bound_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path File() const { return folder_ / "quorvel.log"; }
  void Write(const std::string& bytes) const { std::ofstream(File(), std::ios::binary) << bytes; }
  std::string Read() const {
    std::ifstream in(File(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path folder_;
};

TEST_F(LogFileBoundTest, ATailBeginsAtALineStart) {
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t window;
    std::string tail;
    bool whole;
  };
  // In the second case the file has 24 bytes, so a window of 12 starts at offset 12, inside
  // "second", and "third" is the first whole line. In the third, 13 bytes less 7 gives offset 6,
  // just after a line end, so "second" stays; telling these apart takes the byte before the
  // window.
  const std::vector<Case> cases = {
      {"the whole file fits", "one\ntwo\n", 100, "one\ntwo\n", true},
      {"the window cuts a line: it is left out", "first line\nsecond\nthird\n", 12, "third\n", false},
      {"the window begins at a line's start", "first\nsecond\n", 7, "second\n", false},
      {"a last line without its end stays", "first\nsecond", 8, "second", false},
      {"no line starts in the window", std::string(50, 'x'), 10, "", false},
      {"an empty file", "", 10, "", true},
  };
  for (const Case& c : cases) {
    Write(c.bytes);
    const std::optional<FileTail> tail = ReadFileTail(File(), c.window);
    ASSERT_TRUE(tail) << c.name;
    EXPECT_EQ(tail->bytes, c.tail) << c.name;
    EXPECT_EQ(tail->whole, c.whole) << c.name;
  }
  // A missing file gives no value, unlike an empty one, which gives an empty tail marked whole.
  EXPECT_FALSE(ReadFileTail(folder_ / "missing.log", 10));
}

TEST_F(LogFileBoundTest, AFilePastTheLimitKeepsItsLastWholeLines) {
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t limit;
    uint64_t keep;
    bool cut;
    std::string after;
  };
  // A file of exactly the limit, 10 bytes, isn't cut. With 15 bytes, keeping 10 starts at offset
  // 5, where "bbbb" begins; keeping 9 starts at offset 6, inside it, so that line is lost as well.
  const std::vector<Case> cases = {
      {"within the limit: untouched", "aaaa\nbbbb\n", 10, 4, false, "aaaa\nbbbb\n"},
      {"past it: the lines that fit the kept part", "aaaa\nbbbb\ncccc\n", 12, 10, true, "bbbb\ncccc\n"},
      {"the line the cut goes through goes", "aaaa\nbbbb\ncccc\n", 12, 9, true, "cccc\n"},
      {"no line starts in the kept part: emptied", std::string(40, '\0'), 12, 10, true, ""},
  };
  for (const Case& c : cases) {
    Write(c.bytes);
    EXPECT_EQ(TrimFileToTail(File(), c.limit, c.keep), c.cut) << c.name;
    EXPECT_EQ(Read(), c.after) << c.name;
  }
  EXPECT_FALSE(TrimFileToTail(folder_ / "missing.log", 1, 1));
}

TEST_F(LogFileBoundTest, ALargeSparseFileIsReadAndCutByItsTailOnly) {
  {
    std::ofstream out(File(), std::ios::binary);
    out.seekp(512LL * 1024 * 1024);  // half a gigabyte of nothing, then two lines
    out << "\nnext to last\nlast\n";
  }
  // The window holds zeros, a line end and then the two lines, so the tail begins after that line
  // end.
  const std::optional<FileTail> tail = ReadFileTail(File(), 64 * 1024);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->bytes, "next to last\nlast\n");
  // Uses the default limit and kept size: the file is past the one, and the 18 bytes of its two
  // lines fit the other.
  EXPECT_TRUE(TrimFileToTail(File()));
  EXPECT_EQ(Read(), "next to last\nlast\n");
}

// The tunnel program keeps the file open for appending, sharing it for reading and writing only
// (no renaming): the cut goes through, and its next line lands at the new end.
TEST_F(LogFileBoundTest, AnotherAppenderGoesOnAtTheNewEnd) {
  // The file has 36 bytes; the last 8 are "aa", a line end and "kept" with its own, so "kept"
  // alone survives.
  Write(std::string(30, 'a') + "\nkept\n");
#ifdef _WIN32
  HANDLE other = CreateFileW(File().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_TRUE(TrimFileToTail(File(), 20, 8));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(other, "appended\n", 9, &written, nullptr));
  CloseHandle(other);
#else
  // O_APPEND moves each write to the current end. A plain offset would still point past the cut
  // and leave a gap of zeros.
  const int other = open(File().c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  EXPECT_TRUE(TrimFileToTail(File(), 20, 8));
  ASSERT_EQ(write(other, "appended\n", 9), 9);
  close(other);
#endif
  EXPECT_EQ(Read(), "kept\nappended\n");
}

}  // namespace
}  // namespace quorvel
