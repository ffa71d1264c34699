/*
 * Checks that a handle list skips nulls and repeats, and that list() stays null until Build
 * succeeds.
 */
#include "base/win32/inherited_handles.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(InheritedHandles, LeavesOutNullsAndRepeatsAndBuildsTheList) {
  EXPECT_TRUE(InheritedHandles({nullptr, nullptr}).empty());
  HANDLE read = nullptr, write = nullptr;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
  // The same handle twice with a null between them leaves one entry to build from.
  InheritedHandles handles({write, nullptr, write});
  EXPECT_FALSE(handles.empty());
  EXPECT_EQ(handles.list(), nullptr);
  ASSERT_TRUE(handles.Build());
  EXPECT_NE(handles.list(), nullptr);
  CloseHandle(read);
  CloseHandle(write);
}

}  // namespace
}  // namespace quorvel
