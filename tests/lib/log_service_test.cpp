/*
 * Runs the log service against a real file in a temporary folder and compares two views of it: the
 * entries held in memory and the bytes on disk. The fixture makes the folder, builds services that
 * point into it and reads the file back, while a fake clock fixes the timestamps. The tests cover
 * loading, the bound of 250 entries, lines added by other writers, clearing, and files that cannot
 * be opened or written. Published lists arrive only once the loop has run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/utils/log_service.h"
#include "toolkit/async/clock.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class LogServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's address goes into the name so that fixtures alive at the same time in one
    // process get different folders. An address can come back in a later run, hence the removal
    // before the folder is made.
    dir_ = fs::temp_directory_path() / ("quorvel-log-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The app folder in between is not made by SetUp, so a test that starts without a file also
  // checks that the service creates the folder.
  fs::path file() const { return dir_ / "app" / "quorvel.log"; }
  LogService makeService() const {
    // The path is copied into the callback, so the service does not depend on the fixture for it.
    return LogService([path = file()] { return path; });
  }
  void writeLines(int count, const std::string& prefix = "native line ") const {
    fs::create_directories(file().parent_path());
    // Opening truncates, so a loop over cases starts each one from exactly count lines; a count of
    // 0 leaves an empty file.
    std::ofstream out(file(), std::ios::binary);
    for (int i = 1; i <= count; ++i) out << prefix << i << "\r\n";
  }
  std::string fileText() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> fileLines() const {
    std::vector<std::string> lines;
    std::stringstream text(fileText());
    for (std::string line; std::getline(text, line);) {
      // Lines written by writeLines end in CRLF and those of the service in LF. Dropping the CR
      // lets both compare as plain text.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  toolkit::VirtualTimeLoop loop_;
  // The extra 120345 microseconds give the fraction .120345 that the entry layout tests expect.
  toolkit::FakeClock clock_{toolkit::Clock::fromUtc(2026, 3, 5, 14, 7, 9) + std::chrono::microseconds(120345)};
  fs::path dir_;
};

TEST_F(LogServiceTest, MissingFileIsCreatedEmpty) {
  LogService log = makeService();
  auto done = log.init();
  ASSERT_TRUE(done.isCompleted());
  EXPECT_FALSE(done.hasError());
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_EQ(fileText(), "");
  EXPECT_TRUE(log.logs().empty());
}

TEST_F(LogServiceTest, EntryLayoutUsesLocalTimeWithMicroseconds) {
  LogService log = makeService();
  (void)log.log("Disconnect requested");
  EXPECT_EQ(log.logs(), (std::vector<std::string>{"[2026-03-05T14:07:09.120345] Disconnect requested"}));
  EXPECT_EQ(fileText(), "[2026-03-05T14:07:09.120345] Disconnect requested\n");
}

// Lines in the file at start, then one entry and then another: entries held and file lines.
TEST_F(LogServiceTest, BoundOfTheEntries) {
  // With 248 lines the two entries bring the count to 249 and then 250. With 400 only the last 250
  // are held at start, and the file keeps its 400 lines until the first entry cuts it to 250.
  struct Case {
    int startLines;
    size_t entriesAtStart;
    size_t afterFirst;
    size_t afterSecond;
    size_t fileLinesAfterFirst;
    size_t fileLinesAfterSecond;
  } cases[] = {
      {0, 0, 1, 2, 1, 2},
      {248, 248, 249, 250, 249, 250},
      {250, 250, 250, 250, 250, 250},
      {400, 250, 250, 250, 250, 250},
  };
  for (const auto& c : cases) {
    writeLines(c.startLines);
    LogService log = makeService();
    (void)log.init();
    EXPECT_EQ(log.logs().size(), c.entriesAtStart) << c.startLines;
    EXPECT_EQ(fileLines().size(), static_cast<size_t>(c.startLines)) << "loading leaves the file as it is";
    (void)log.log("first");
    EXPECT_EQ(log.logs().size(), c.afterFirst) << c.startLines;
    EXPECT_EQ(fileLines().size(), c.fileLinesAfterFirst) << c.startLines;
    (void)log.log("second");
    EXPECT_EQ(log.logs().size(), c.afterSecond) << c.startLines;
    EXPECT_EQ(fileLines().size(), c.fileLinesAfterSecond) << c.startLines;
    // The newest entry has to end both views, so a trim that dropped lines from the wrong end
    // would show here.
    EXPECT_EQ(fileLines().back(), log.logs().back()) << c.startLines;
    EXPECT_NE(log.logs().back().find("] second"), std::string::npos);
  }
}

TEST_F(LogServiceTest, RewriteAtTheBoundKeepsLinesOtherWritersAddedSinceTheRead) {
  writeLines(249);
  LogService log = makeService();
  (void)log.init();
  {
    // Appended behind the service's back: it has read 249 lines and does not hold this one yet.
    std::ofstream native(file(), std::ios::binary | std::ios::app);
    native << "[2026-03-05 14:07:10] INFO - Xray started\r\n";
  }
  (void)log.log("connected");
  const auto lines = fileLines();
  ASSERT_EQ(lines.size(), 250u);
  EXPECT_EQ(lines[248], "[2026-03-05 14:07:10] INFO - Xray started");
  EXPECT_NE(lines[249].find("] connected"), std::string::npos);
  EXPECT_EQ(lines[0], "native line 2");
  EXPECT_EQ(log.logs(), lines);
}

TEST_F(LogServiceTest, ReadingDropsBlankLinesAndReplacesBadBytes) {
  fs::create_directories(file().parent_path());
  // A lone CR ends a line just as LF and CRLF do. Lines of only spaces or tabs vanish, leading
  // spaces stay, and the byte FF, which is not valid UTF-8, becomes the replacement character
  // U+FFFD.
  std::ofstream(file(), std::ios::binary) << "a\n\n   \r\n  indented\rbad \xFF byte\n\t\n";
  LogService log = makeService();
  (void)log.init();
  EXPECT_EQ(log.logs(), (std::vector<std::string>{"a", "  indented", "bad \xEF\xBF\xBD byte"}));
}

TEST_F(LogServiceTest, MultiLineMessageIsOneEntryUntilReload) {
  LogService log = makeService();
  (void)log.log("trace\n  at one\n  at two");
  EXPECT_EQ(log.logs().size(), 1u);
  auto reloaded = log.reload();
  EXPECT_FALSE(reloaded.hasError());
  // The file does not mark where an entry ends, so reading it back splits the one message at its
  // line breaks into three.
  EXPECT_EQ(log.logs().size(), 3u);
}

TEST_F(LogServiceTest, LogBeforeInitLoadsTheFileFirst) {
  writeLines(2);
  LogService log = makeService();
  (void)log.log("x");
  ASSERT_EQ(log.logs().size(), 3u);
  EXPECT_EQ(log.logs()[0], "native line 1");
}

TEST_F(LogServiceTest, ClearEmptiesFileAndPublishesEmptyList) {
  writeLines(3);
  LogService log = makeService();
  std::vector<std::vector<std::string>> published;
  // Subscribed before init, so the list from loading and the empty list from clearing are both
  // seen, in that order.
  auto subscription = log.logStream().listen([&](const std::vector<std::string>& lines) { published.push_back(lines); });
  (void)log.init();
  (void)log.clear();
  EXPECT_TRUE(published.empty()) << "delivered through the loop";
  loop_.runUntilIdle();
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0].size(), 3u);
  EXPECT_TRUE(published[1].empty());
  EXPECT_EQ(fileText(), "");
  EXPECT_TRUE(log.logs().empty());
  subscription.cancel();
}

TEST_F(LogServiceTest, UnreadableFileFailsInitAndReloadButNotLog) {
  fs::create_directories(file());  // a folder where the file should be
  LogService log = makeService();
  EXPECT_TRUE(log.init().hasError());
  EXPECT_TRUE(log.reload().hasError());
  // Logging swallows the failure, so callers that ignore the returned future lose only the line,
  // while init, reload and clear report the error.
  auto logged = log.log("dropped");
  EXPECT_FALSE(logged.hasError());
  EXPECT_TRUE(log.clear().hasError()) << "a log it cannot open is not cleared";
}

// The file turns into something that cannot be written after the log was read (a folder in its
// place fails for every user, root too): the clear fails and what the log holds stays.
TEST_F(LogServiceTest, AClearThatCannotEmptyTheFileFailsAndKeepsTheEntries) {
  writeLines(3);
  LogService log = makeService();
  ASSERT_FALSE(log.init().hasError());
  fs::remove(file());
  fs::create_directories(file());
  auto cleared = log.clear();
  ASSERT_TRUE(cleared.isCompleted());
  EXPECT_TRUE(cleared.hasError());
  EXPECT_EQ(log.logs().size(), 3u) << "the entries stay with the lines the file still holds";
  EXPECT_TRUE(fs::is_directory(file()));
}

// A log of megabytes (here sparse: nothing, then a few native lines) is read by its tail, whose
// first line, cut by the read, is left out; the next entry rewrites the file within its bound.
TEST_F(LogServiceTest, ALargeLogIsReadByItsTailAndCutByTheNextEntry) {
  fs::create_directories(file().parent_path());
  {
    std::ofstream out(file(), std::ios::binary);
    out.seekp(8 * 1024 * 1024);
    for (int i = 1; i <= 10; ++i) out << "native line " << i << "\r\n";
  }
  LogService log = makeService();
  ASSERT_FALSE(log.init().hasError());
  const std::vector<std::string> entries = log.logs();
  // The first of the ten lines is the one cut by the read, which leaves 9, and entry i is
  // therefore line i + 2.
  ASSERT_EQ(entries.size(), 9u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].substr(0, 40), "native line " + std::to_string(i + 2)) << "no line of the nothing before";
  }
  (void)log.log("after");
  // The nine kept lines and the new entry are all that is written back, so the megabytes before
  // them are gone.
  EXPECT_LT(fs::file_size(file()), 4096u);
  ASSERT_EQ(fileLines().size(), 10u);
  EXPECT_EQ(fileLines().front(), "native line 2");
  EXPECT_EQ(fileLines().back(), "[2026-03-05T14:07:09.120345] after");
}

}  // namespace
}  // namespace app
