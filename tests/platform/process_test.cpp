// The blocking process core with a real child program (tools/platform_child).
#include "platform/process.h"

#include <gtest/gtest.h>

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "temp_dir.h"
#include "tests/support/child_program.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using platform_test::childProgram;

// Drops each carriage return, so one expected text serves both for CRLF and for LF line ends.
std::string normalised(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Whether the process with this id is gone within `limit` (a detached one is reaped on its own).
bool endedWithin(int64_t pid, std::chrono::milliseconds limit) {
#ifdef _WIN32
  // SYNCHRONIZE is the access right that waiting on the handle needs.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // An id that cannot be opened is taken as a process that has gone.
  if (process == nullptr) return true;
  // A process handle becomes signalled when the process ends; any other answer, a time-out
  // included, counts as still running.
  bool ended = WaitForSingleObject(process, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
#else
  auto end = std::chrono::steady_clock::now() + limit;
  // Signal 0 delivers nothing and only asks whether the id exists. A child that has ended but was
  // not yet reaped still exists in this sense, so the loop ends only after the reaping.
  while (::kill(static_cast<pid_t>(pid), 0) == 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
#endif
}

// Sets only the program and its arguments. Tests that need a time limit or a folder change the
// returned request before they run it.
ProcessRequest child(std::vector<std::string> arguments) {
  ProcessRequest request;
  request.program = childProgram();
  request.arguments = std::move(arguments);
  return request;
}

TEST(ProcessTest, CapturesOutputAndTheExitCode) {
  // The child takes its arguments as steps and carries them out in order: `out:` prints a line to
  // standard output, `err:` to standard error, and `exit:` gives the exit code.
  auto result = runProcess(child({"out:hello", "err:oops", "out:second", "exit:3"}));
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(normalised(result.standardOutput), "hello\nsecond\n");
  EXPECT_EQ(normalised(result.standardError), "oops\n");
  EXPECT_EQ(runProcess(child({})).exitCode, 0);
}

TEST(ProcessTest, ArgumentsArriveUnchanged) {
  // Empty text, quotes and backslashes before a quote or at the end are where Windows quoting
  // easily goes wrong. `%PATH%` and `a&b|c>d` would come out changed if a shell stood between the
  // two programs.
  std::vector<std::string> arguments = {"args", "two words", "", "quote\"inside", "trailing\\", "back\\\\slash \\\"mix",
                                        "tab\there", "/TN", "Quorvel Autostart", "%PATH%", "a&b|c>d"};
  auto result = runProcess(child(arguments));
  std::string expected;
  // The child prints each argument in brackets, "args" included, so an empty one shows as `[]` and
  // a wrongly split one as two lines.
  for (const auto& a : arguments) expected += "[" + a + "]\n";
  EXPECT_EQ(normalised(result.standardOutput), expected);
}

TEST(ProcessTest, RunsInTheGivenFolder) {
  TempDir dir;
  auto request = child({"cwd"});
  request.workingDirectory = dir.path();
  auto out = normalised(runProcess(request).standardOutput);
  // Cuts off the line end and compares only the last part of the path, because the child may
  // report the folder with links higher up resolved.
  EXPECT_EQ(std::filesystem::path(out.substr(0, out.size() - 1)).filename(), dir.path().filename());
}

// The program would sleep for a minute; runProcess reads its output until every holder of the
// pipes is gone, so returning long before that minute shows that the program was ended.
TEST(ProcessTest, HangingProgramIsTerminatedAtItsTimeOut) {
  auto request = child({"out:started", "sleep:60000", "out:finished"});
  request.timeout = 3s;  // time enough for the program to start and print on a loaded machine
  auto start = std::chrono::steady_clock::now();
  try {
    runProcess(request);
    FAIL() << "no time-out";
  } catch (const ProcessTimeoutException& e) {
    // What the program had printed before it was ended travels in the exception; "finished" must
    // not be in it.
    EXPECT_EQ(normalised(e.standardOutput), "started\n");
  }
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 3s);
  // Well above the 3 s limit for a slow machine, and still well below the 60 s the child would
  // sleep.
  EXPECT_LT(waited, 40s);
}

TEST(ProcessTest, MissingOrRelativeProgramIsAStartFailure) {
  TempDir dir;
  ProcessRequest missing;
  // An absolute path in a new, empty folder, so nothing can be there to start.
  missing.program = dir.path() / "no-such-program";
  EXPECT_THROW(runProcess(missing), ProcessStartException);
  ProcessRequest relative;
  relative.program = "platform_child";
  EXPECT_THROW(runProcess(relative), ProcessStartException);
}

TEST(ProcessTest, DetachedProgramRunsOnItsOwn) {
  TempDir dir;
  auto marker = dir.path() / "ran";
  // No output is collected from a detached program, so the file it creates is the sign that it
  // ran.
  auto pid = startDetachedProcess(child({"touch:" + marker.string()}));
  EXPECT_GT(pid, 0);
  EXPECT_NE(pid, currentProcessId());
  // Looks up to 3000 times with 10 ms between, about 30 s, and stops as soon as the file is there.
  for (int i = 0; i < 3000 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_TRUE(endedWithin(pid, 30s)) << "the detached program must not outlive the test";
}

TEST(WindowsCommandLineTest, QuotesOnlyWhereNeeded) {
  // Backslashes matter only before a quote mark. `a\\b` stays as it is, but in `a\"b` the
  // backslash is doubled and the quote gets one of its own, giving `"a\\\"b"`. A backslash at the
  // end of a quoted argument is doubled as well, or it would escape the closing quote.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"a\\\\b", "a\\\\b"},
      {"a\\\"b", "\"a\\\\\\\"b\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quoteWindowsArgument(in), out) << in;
  // The program's path follows the same rule as the arguments: bare without a space, quoted with
  // one, as the next check shows.
  EXPECT_EQ(buildWindowsCommandLine("C:\\Windows\\System32\\schtasks.exe", {"/Query", "/TN", "Quorvel Autostart"}),
            "C:\\Windows\\System32\\schtasks.exe /Query /TN \"Quorvel Autostart\"");
  EXPECT_EQ(buildWindowsCommandLine("C:\\My Apps\\x.exe", {}), "\"C:\\My Apps\\x.exe\"");
}

}  // namespace
}  // namespace platform
