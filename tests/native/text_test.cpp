/*
 * Checks that lowercasing changes ASCII letters only, leaving UTF-8 bytes alone, and that trimming
 * strips both ends but keeps inner spaces.
 */
#include "native/text.h"

#include <gtest/gtest.h>

#include "base/ascii.h"

namespace quorvel {
namespace {

TEST(TextHelpers, LowerCaseAndTrim) {
  EXPECT_EQ(ToLowerAscii("Path-XRAY.EXE \xd0\x9f"), "path-xray.exe \xd0\x9f");
  EXPECT_EQ(TrimWhitespace(" \t\r\n value \n"), "value");
  EXPECT_EQ(TrimWhitespace(" \t\r\n"), "");
  EXPECT_EQ(TrimWhitespace("a b"), "a b");
}

}  // namespace
}  // namespace quorvel
