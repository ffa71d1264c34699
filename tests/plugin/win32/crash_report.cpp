// A crash on a thread of its own (a worker, a monitor) or at exit ends this test program at once
// with the exception's code and a line on standard error. Without it Wine starts its debugger,
// which waits for an answer that never comes while holding the program's output open.
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  std::fprintf(stderr, "plugin_tests: unhandled exception 0x%08lX at %p\n", static_cast<unsigned long>(code),
               exception->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

const LPTOP_LEVEL_EXCEPTION_FILTER kInstalled = SetUnhandledExceptionFilter(ReportAndEnd);

}  // namespace
