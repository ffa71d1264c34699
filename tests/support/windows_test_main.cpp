// The entry of the Windows test programs: GoogleTest's, except that the process ends at once when
// the results are out. Under Wine, threads the drawing stack leaves behind at times corrupt its
// heap while they are unwound at exit, which would turn a passing run into a crash.
// A crash (on any thread, or at exit) ends the program at once with the exception's code and a
// line on standard error. Without that Wine starts its debugger, which waits for an answer that
// never comes while it holds the program's output open, and the test program hangs to its time-out.
// The output is written as it comes, so a program ended from outside leaves what it had printed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// " in Suite.Test" while a test runs, else nothing.
std::string CurrentTest() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test ? std::string(" in ") + test->test_suite_name() + "." + test->name() : std::string();
}

LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  std::fprintf(stderr, "\nunhandled exception 0x%08lX at %p%s\n", static_cast<unsigned long>(code),
               exception->ExceptionRecord->ExceptionAddress, CurrentTest().c_str());
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

[[noreturn]] void ReportTerminate() {
  std::fprintf(stderr, "\nstd::terminate called%s\n", CurrentTest().c_str());
  std::fflush(stderr);
  std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  SetUnhandledExceptionFilter(ReportAndEnd);
  std::set_terminate(ReportTerminate);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
  return result;
}
