// The entry of the Windows test programs: GoogleTest's, except that the process ends at once when
// the results are out. Under Wine, threads the drawing stack leaves behind at times corrupt its
// heap while they are unwound at exit, which would turn a passing run into a crash.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
  return result;
}
