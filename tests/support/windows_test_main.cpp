// The entry of the Windows test programs: GoogleTest's, except that the process ends at once when
// the results are out. Under Wine, threads the drawing stack leaves behind at times corrupt its
// heap while they are unwound at exit, which would turn a passing run into a crash.
// A crash (on any thread, or at exit) ends the program at once with the exception's code and a
// line on standard error. Without that Wine starts its debugger, which waits for an answer that
// never comes while it holds the program's output open, and the test program hangs to its time-out.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "\nunhandled exception 0x%08lX at %p%s%s%s%s\n", static_cast<unsigned long>(code),
               exception->ExceptionRecord->ExceptionAddress, test ? " in " : "",
               test ? test->test_suite_name() : "", test ? "." : "", test ? test->name() : "");
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(ReportAndEnd);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
  return result;
}
