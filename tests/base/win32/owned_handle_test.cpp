/*
 * Checks that an owning handle closes its handle once, gives it up on move or release, and can
 * receive one from a Windows call. IsOpen asks the system itself, so the tests see the real state.
 */
#include "base/win32/owned_handle.h"

#include <gtest/gtest.h>

#include <utility>

namespace quorvel {
namespace {

bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

TEST(OwnedHandle, ClosesWhatItOwnsOnceAndNothingElse) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  {
    OwnedHandle first(event);
    OwnedHandle second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), event);
    EXPECT_TRUE(IsOpen(event));
  }
  // Both owners have gone out of scope, and the moved-from one had nothing to close.
  EXPECT_FALSE(IsOpen(event));

  HANDLE kept = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OwnedHandle owner(kept);
  EXPECT_EQ(owner.release(), kept);
  // After release the owner is empty, so reset must leave the handle open.
  owner.reset();
  EXPECT_TRUE(IsOpen(kept));
  CloseHandle(kept);

  EXPECT_FALSE(OwnedHandle(INVALID_HANDLE_VALUE).valid());
}

TEST(OwnedHandle, PutGivesTheSlotAWindowsCallFills) {
  OwnedHandle read, write;
  ASSERT_TRUE(CreatePipe(read.put(), write.put(), nullptr, 0));
  EXPECT_TRUE(read.valid());
  EXPECT_TRUE(write.valid());
  const HANDLE first_write = write.get();
  write.put();  // closes the pipe's write end: the read end then sees the pipe broken
  EXPECT_FALSE(IsOpen(first_write));
  char byte = 0;
  DWORD got = 0;
  // With no writer left the read fails at once; had the write end stayed open, it would block.
  EXPECT_FALSE(ReadFile(read.get(), &byte, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

}  // namespace
}  // namespace quorvel
