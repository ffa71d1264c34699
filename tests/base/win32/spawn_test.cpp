// The base spawn and pipe drain with a real child program (tools/platform_child).
#include "base/win32/spawn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/win32/pipe_drain.h"
#include "base/win32/wide_text.h"
#include "tests/support/child_program.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// One minute in milliseconds. The wait returns as soon as the child ends, so only a child that
// hangs costs the full time, and it then fails the test instead of blocking the run.
constexpr DWORD kEndWaitMs = 60000;

std::string Utf8Path(const fs::path& path) { return Utf8FromWide(path.wstring()); }

// A fresh folder named after the running test, removed at the end.
class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the tests of one run apart, and the process id keeps apart two runs at
    // the same time.
    folder_ = fs::temp_directory_path() /
              (std::string("spawn_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string(GetCurrentProcessId()));
    // A process id can come round again, so leftovers of an earlier run may stand here. A stale
    // ran.txt would make the suspended child look as if it had already run.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a file that is still in use leaves the
    // folder behind but does not fail a test whose checks have passed.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // platform_child with these commands, started hidden and without a window.
  static SpawnOptions Child(const fs::path& program, const std::string& commands) {
    SpawnOptions options;
    options.program = Utf8Path(program);
    // The quotes keep a path with spaces as one first word. The tests that clear options.program
    // depend on this, because the program is then found from the command line alone.
    options.command_line = "\"" + options.program + "\" " + commands;
    options.flags = CREATE_NO_WINDOW;
    options.hide_window = true;
    return options;
  }

  static DWORD ExitCodeOnceEnded(const SpawnedProcess& child) {
    // EXPECT rather than ASSERT, since the method has to return a value. After a timeout the code
    // read below is STILL_ACTIVE (259), which differs from the 0, 3 and 5 the tests expect, so
    // they fail as well.
    EXPECT_EQ(WaitForSingleObject(child.process.get(), kEndWaitMs), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(child.process.get(), &code);
    return code;
  }

  fs::path folder_;
};

TEST_F(SpawnTest, ReadsTheOutputLineByLineAndTheExitCode) {
  auto pipe = OpenOutputPipe();
  ASSERT_TRUE(pipe);
  EXPECT_TRUE(pipe->read_private);
  SpawnOptions options = Child(platform_test::childProgram(), "out:first err:second out:third exit:3");
  // Out and err share one write end, so their lines arrive in a single pipe in the order the child
  // writes them.
  options.standard_handles = StandardHandles{nullptr, pipe->write.get(), pipe->write.get()};
  SpawnError error;
  const auto child = Spawn(options, &error);
  ASSERT_TRUE(child) << error.call << " " << error.code;
  // A pipe reports its end only when every write handle is closed. With this copy left open, the
  // drain below would go on waiting after the child has ended.
  pipe->write.reset();

  // The lines are copied into strings because a string_view does not own the bytes it points to.
  std::vector<std::string> lines;
  const DrainResult drained = DrainPipeLines(pipe->read.get(), [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  // The drain runs until the child's own write handles are gone. Only then is the exit code asked
  // for, so a child with much output could not block on a full pipe while the test waits for it.
  EXPECT_EQ(drained.end, DrainEnd::kClosed);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(ExitCodeOnceEnded(*child), 3u);
}

TEST_F(SpawnTest, HandsOutTheBytesInPiecesOfTheSizeAsked) {
  auto pipe = OpenOutputPipe();
  ASSERT_TRUE(pipe);
  SpawnOptions options = Child(platform_test::childProgram(), "out:abcdefghij");
  options.standard_handles = StandardHandles{nullptr, pipe->write.get(), nullptr};
  const auto child = Spawn(options);
  ASSERT_TRUE(child);
  pipe->write.reset();
  std::string bytes;
  size_t largest = 0;
  DrainPipe(
      pipe->read.get(),
      [&](std::string_view piece) {
        bytes.append(piece);
        // Only the largest piece is kept, since how the bytes are split may vary from run to run;
        // the bound of 4 must hold for each of them.
        largest = std::max(largest, piece.size());
        return true;
      },
      4);
  // Ten letters and the line's CR LF make 12 bytes, so at least three pieces are needed. Unlike
  // the line drain, this one hands the line break out too.
  EXPECT_EQ(bytes, "abcdefghij\r\n");
  EXPECT_LE(largest, 4u);
  EXPECT_EQ(ExitCodeOnceEnded(*child), 0u);
}

// The drain's own cases on a pipe written here: line breaks, a last line without one, a stop.
TEST(PipeDrain, SplitsLinesAndStopsWhenAsked) {
  struct Case {
    const char* name;
    std::string written;
    size_t stop_after;  // lines taken before the receiver says stop (0: never)
    std::vector<std::string> lines;
    DrainEnd end;
  };
  // In the first case the CR goes with its LF, the empty line is kept, and the final LF starts no
  // fifth line. In the second, "rest" comes out without its trailing CR although no LF follows.
  const std::vector<Case> cases = {
      {"CR LF and LF", "a\r\nb\n\nc\n", 0, {"a", "b", "", "c"}, DrainEnd::kClosed},
      {"last line unended", "a\nrest\r", 0, {"a", "rest"}, DrainEnd::kClosed},
      {"nothing", "", 0, {}, DrainEnd::kClosed},
      {"stopped", "a\nb\nc", 2, {"a", "b"}, DrainEnd::kStopped},
  };
  for (const Case& c : cases) {
    auto pipe = OpenOutputPipe();
    ASSERT_TRUE(pipe);
    DWORD written = 0;
    if (!c.written.empty()) {
      // The whole text is written before anything reads it, so the cases must stay short enough
      // for the pipe's buffer; a larger write would wait for a reader that comes only later.
      ASSERT_TRUE(WriteFile(pipe->write.get(), c.written.data(), static_cast<DWORD>(c.written.size()), &written, nullptr));
    }
    pipe->write.reset();
    std::vector<std::string> lines;
    const DrainResult drained = DrainPipeLines(pipe->read.get(), [&](std::string_view line) {
      lines.emplace_back(line);
      // The count already includes the line just added. With stop_after 2, "a" gives 1 < 2 and
      // goes on, "b" gives 2 < 2 and stops, so "c" is not handed out.
      return c.stop_after == 0 || lines.size() < c.stop_after;
    });
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(drained.end, c.end) << c.name;
  }
}

TEST_F(SpawnTest, ASuspendedChildRunsOnlyOnceResumedAndCanJoinAJobFirst) {
  const fs::path mark = folder_ / "ran.txt";
  // The quotes enclose the whole command, prefix included, so that a temp path with spaces stays
  // one argument.
  SpawnOptions options = Child(platform_test::childProgram(), "\"touch:" + Utf8Path(mark) + "\"");
  options.suspended = true;
  const auto child = Spawn(options);
  ASSERT_TRUE(child);
  // A timeout of 0 only asks for the state: WAIT_TIMEOUT means that the process exists and has not
  // ended.
  EXPECT_EQ(WaitForSingleObject(child->process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(fs::exists(mark)) << "the child ran before it was resumed";

  const OwnedHandle job = CreateKillOnCloseJob();
  ASSERT_TRUE(job.valid());
  // The child joins while it is still suspended, so none of its own code runs outside the job.
  ASSERT_TRUE(AssignProcessToJobObject(job.get(), child->process.get()));
  BOOL in_job = FALSE;
  EXPECT_TRUE(IsProcessInJob(child->process.get(), job.get(), &in_job));
  EXPECT_TRUE(in_job);
  EXPECT_TRUE(child->Resume());
  EXPECT_EQ(ExitCodeOnceEnded(*child), 0u);
  EXPECT_TRUE(fs::exists(mark));
}

TEST_F(SpawnTest, AMissingProgramGivesTheCallAndTheSystemsError) {
  // The folder exists and only the file is absent, which is why the error is "file not found" and
  // not "path not found".
  const fs::path missing = folder_ / "missing.exe";
  // The first round names the program, the second leaves only the quoted command line. Both must
  // report the same call and code.
  for (const bool named : {true, false}) {
    SpawnOptions options = Child(missing, "exit:0");
    if (!named) options.program.clear();  // found from the command line instead
    SpawnError error;
    EXPECT_FALSE(Spawn(options, &error)) << named;
    EXPECT_STREQ(error.call, "CreateProcessW") << named;
    EXPECT_EQ(error.code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << named;
  }
}

// A folder whose name no single-byte code page holds: the texts reach the system as UTF-16.
TEST_F(SpawnTest, StartsAProgramFromAFolderWithANonAsciiName) {
  // Cyrillic, an accented Latin letter and a check mark share one name. The space also makes the
  // quotes in the command line matter when the program is not named.
  const fs::path folder = folder_ / fs::path(L"\u041f\u0440\u043e\u0432\u0435\u0440\u043a\u0430 \u00e9 \u2713");
  fs::create_directories(folder);
  const fs::path program = folder / "child.exe";
  // The child is copied so that its own path, and not just an argument, holds these characters.
  fs::copy_file(platform_test::childProgram(), program);
  for (const bool named : {true, false}) {
    auto pipe = OpenOutputPipe();
    ASSERT_TRUE(pipe);
    SpawnOptions options = Child(program, "out:ok exit:5");
    if (!named) options.program.clear();
    options.folder = Utf8Path(folder);
    options.standard_handles = StandardHandles{nullptr, pipe->write.get(), nullptr};
    SpawnError error;
    const auto child = Spawn(options, &error);
    ASSERT_TRUE(child) << named << " " << error.call << " " << error.code;
    // Closed in each round, as every round has a pipe of its own to drain to its end.
    pipe->write.reset();
    std::vector<std::string> lines;
    DrainPipeLines(pipe->read.get(), [&](std::string_view line) {
      lines.emplace_back(line);
      return true;
    });
    EXPECT_EQ(lines, std::vector<std::string>{"ok"}) << named;
    EXPECT_EQ(ExitCodeOnceEnded(*child), 5u) << named;
  }
}

}  // namespace
}  // namespace quorvel
