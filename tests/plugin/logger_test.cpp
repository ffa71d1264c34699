/*
 * Tests the logger from its pure helpers up to real files: level names, line format and path
 * resolution first, then Init, writing, Close and reopening in a temporary folder. The file tests
 * read back raw bytes, because line endings, the position of a write and the cut of an oversized
 * file would not show otherwise. Other writers may share the log file, so some tests change it
 * from outside while the logger has it open.
 */
#include "plugin/logger.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "base/log_file_bound.h"
#include "tests/plugin/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvel {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

TEST(LogLine, NamesLevelsAndFallsBackToInfo) {
  // 7 and -1 lie outside the four known levels and are named INFO.
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {0, "DEBUG"}, {1, "INFO"}, {2, "WARN"}, {3, "ERROR"}, {7, "INFO"}, {-1, "INFO"}};
  for (const auto& [level, name] : cases) EXPECT_EQ(LogLevelName(level), name) << level;
}

TEST(LogLine, StampsLocalTimeZeroPadded) {
  std::tm moment{};
  moment.tm_year = 2025 - 1900;
  moment.tm_mon = 2;
  moment.tm_mday = 7;
  moment.tm_hour = 4;
  moment.tm_min = 5;
  moment.tm_sec = 9;
  // -1 lets mktime decide on daylight saving; formatting the result as local time then gives back
  // these fields in whatever zone the test runs.
  moment.tm_isdst = -1;
  const std::time_t when = std::mktime(&moment);
  EXPECT_EQ(FormatLogLine(when, kLogInfo, "RegisterWithRegistrar called"),
            "[2025-03-07 04:05:09] INFO - RegisterWithRegistrar called");
  EXPECT_EQ(FormatLogLine(when, kLogWarn, ""), "[2025-03-07 04:05:09] WARN - ");
}

TEST(LogLine, ResolvesPathBesideFolder) {
  EXPECT_EQ(ResolveLogPath("", ""), "quorvel.log");
#ifdef _WIN32
  EXPECT_EQ(ResolveLogPath("C:\\app", ""), "C:\\app\\quorvel.log");
  EXPECT_EQ(ResolveLogPath("C:\\app", "other.log"), "C:\\app\\other.log");
  EXPECT_EQ(ResolveLogPath("C:\\app", "D:\\logs\\x.log"), "D:\\logs\\x.log");
  EXPECT_EQ(ResolveLogPath("C:\\app", "\\\\server\\share\\x.log"), "\\\\server\\share\\x.log");
  // D:x.log has a drive but no separator after it, so it counts as relative and is joined to the
  // folder.
  EXPECT_EQ(ResolveLogPath("C:\\app", "D:x.log"), "C:\\app\\D:x.log");
#else
  EXPECT_EQ(ResolveLogPath("/app", ""), "/app/quorvel.log");
  EXPECT_EQ(ResolveLogPath("/app", "other.log"), "/app/other.log");
  EXPECT_EQ(ResolveLogPath("/app", "/var/x.log"), "/var/x.log");
#endif
}

class LoggerFile : public ::testing::Test {
 protected:
  std::string LogPath() const { return (folder_.path() / "quorvel.log").string(); }
  TempFolder folder_;
};

const std::regex& StampedLine() {
  static const std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )");
  return line;
}

TEST_F(LoggerFile, AppendsCrLfLinesAfterExistingContentAndStartLine) {
  WriteBytes(LogPath(), "old line\n");
  Logger logger;
  logger.Init(LogPath());
  // A second Init while the file is open is ignored: the lines below still go to the first file.
  logger.Init(folder_.path().string() + "/ignored.log");
  logger.Info("first");
  logger.Log(7, "odd level");
  logger.Debug("two\nlines");
  logger.Info("");
  const std::string bytes = ReadBytes(LogPath());
  // The start line carries no time stamp, unlike the lines after it.
  const std::string start = "old line\n[INFO] Logger initialized, writing to: " + LogPath() + "\r\n";
  ASSERT_EQ(bytes.substr(0, start.size()), start);
  const std::string rest = bytes.substr(start.size());
  // 19 is the length of a stamp such as 2025-03-07 04:05:09. The line break inside the Debug text
  // stays a bare LF; CR LF is added just at the end of each message.
  const std::regex expected(R"(\[[^\]]{19}\] INFO - first\r\n)"
                            R"(\[[^\]]{19}\] INFO - odd level\r\n)"
                            R"(\[[^\]]{19}\] DEBUG - two\nlines\r\n)"
                            R"(\[[^\]]{19}\] INFO - \r\n)");
  EXPECT_TRUE(std::regex_match(rest, expected)) << rest;
  EXPECT_TRUE(std::regex_search(rest, StampedLine()));
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "ignored.log"));
}

TEST_F(LoggerFile, LogBeforeInitOpensTheFileAndCloseReopens) {
  Logger logger;
  EXPECT_FALSE(logger.initialised());
  logger.Init(LogPath());
  logger.Close();
  EXPECT_FALSE(logger.initialised());
  EXPECT_EQ(logger.path(), "");
  logger.Init(LogPath());
  logger.Warn("after reopen");
  const std::string bytes = ReadBytes(LogPath());
  const std::string start = "[INFO] Logger initialized, writing to: " + LogPath() + "\r\n";
  EXPECT_EQ(bytes.substr(0, start.size()), start);
  // Searching from start.size() skips the first start line, so a hit must be the one from the
  // second Init.
  EXPECT_NE(bytes.find(start, start.size()), std::string::npos) << "the start line is written again";
  EXPECT_NE(bytes.find("WARN - after reopen\r\n"), std::string::npos);
}

TEST_F(LoggerFile, MissingFolderLeavesItUninitialised) {
  Logger logger;
  const std::string path = (folder_.path() / "missing" / "quorvel.log").string();
  ::testing::internal::CaptureStderr();
  // Init does not create the missing folder; with no log to write to, the reason goes to stderr.
  logger.Init(path);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(logger.initialised());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_NE(errors.find("Logger: failed to open log file (Init): " + path + " err="), std::string::npos) << errors;
}

void TruncateFromOutside(const std::string& path) {
#ifdef _WIN32
  // The share flags must allow the access the logger's open handle already holds, or CreateFileA
  // fails with a sharing violation.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  // The position is 0 right after opening, so this empties the file.
  ASSERT_TRUE(SetEndOfFile(file));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "other\n", 6, &written, nullptr));
  CloseHandle(file);
#else
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "other\n", 6), 6);
  close(fd);
#endif
}

TEST_F(LoggerFile, LinesLandAtTheEndAfterAnotherWriterTruncates) {
  Logger logger;
  logger.Init(LogPath());
  logger.Info(std::string(200, 'x'));
  TruncateFromOutside(LogPath());
  // A logger writing at its own old offset would leave a gap of zero bytes behind the six written
  // from outside; this line has to start at byte 6.
  logger.Info("after truncation");
  const std::string bytes = ReadBytes(LogPath());
  ASSERT_EQ(bytes.substr(0, 6), "other\n");
  EXPECT_TRUE(std::regex_match(bytes.substr(6), std::regex(R"(\[[^\]]{19}\] INFO - after truncation\r\n)")))
      << bytes;
  EXPECT_EQ(bytes.find('\0'), std::string::npos);
}

TEST_F(LoggerFile, AFileThatCannotBeOpenedIsToldOnce) {
  Logger logger;
  const std::string path = (folder_.path() / "missing" / "quorvel.log").string();
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) logger.Init(path);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // First and last hit at the same place means there is no second message; the check below rules
  // out that both are npos.
  EXPECT_EQ(errors.find("Logger: failed to open log file"), errors.rfind("Logger: failed to open log file")) << errors;
  EXPECT_NE(errors.find("Logger: failed to open log file"), std::string::npos);
}

std::string Lines(size_t bytes, const std::string& name) {
  std::string text;
  // Whole lines are added until the size is reached, so the text can exceed it by part of a line.
  for (int i = 0; text.size() < bytes; ++i) text += name + " line " + std::to_string(i) + "\n";
  return text;
}

// A file past the shared bound is cut when the logger opens it, and again once its own lines
// have added enough after another writer let it grow.
TEST_F(LoggerFile, KeepsTheSharedFileWithinItsBound) {
  WriteBytes(LogPath(), Lines(kLogFileLimit + 1000, "old"));
  Logger logger;
  logger.Init(LogPath());
  const std::string opened = ReadBytes(LogPath());
  // The extra 200 bytes leave room for the start line that Init writes.
  EXPECT_LE(opened.size(), kLogFileKeep + 200);
  EXPECT_EQ(opened.substr(0, 4), "old ") << "from a line's start";

  {
    std::ofstream other(LogPath(), std::ios::binary | std::ios::app);
    other << Lines(kLogFileLimit, "tunnel");
  }
  // Counts just the 60 characters of each message; stamps and line ends come on top, so the logger
  // writes more than kBoundCheckBytes and has to check the size again.
  for (uint64_t written = 0; written <= Logger::kBoundCheckBytes; written += 60) logger.Info(std::string(60, 'n'));
  const std::string after = ReadBytes(LogPath());
  EXPECT_LE(after.size(), kLogFileKeep + Logger::kBoundCheckBytes);
  EXPECT_NE(after.find("INFO - nnnn"), std::string::npos);
  logger.Close();
}

TEST(LoggerInstance, IsOneObject) { EXPECT_EQ(&Logger::Instance(), &Logger::Instance()); }

}  // namespace
}  // namespace quorvel
