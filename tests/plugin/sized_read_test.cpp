/*
 * Checks the size-then-fetch loop of ReadSized with fake table calls. A first call with a null
 * buffer asks for the size, and later calls fetch into a buffer that is enlarged when the answer
 * is kTooSmall. A failure counts as kSizing until a usable size is known and as kFetch from then
 * on.
 */
#include "plugin/sized_read.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

constexpr uint32_t kTooSmall = 122;

// A table that grows by `growth` bytes after each answer, for `grow_times` answers.
struct GrowingTable {
  unsigned long size;
  unsigned long growth;
  int grow_times;
  int calls = 0;

  uint32_t operator()(unsigned char* data, unsigned long* given) {
    ++calls;
    // Taken before the growth below, so the size reported is already too small for the next call.
    // With 16, 8 and 3 the calls need 16, 24, 32, 40 and 40 bytes, and the fifth is the first to
    // fit.
    const unsigned long needed = size;
    if (grow_times > 0) {
      size += growth;
      --grow_times;
    }
    if (data == nullptr || *given < needed) {
      *given = needed;
      return kTooSmall;
    }
    data[0] = 42;
    return 0;
  }
};

TEST(ReadSized, RefetchesWhileTheTableGrows) {
  GrowingTable table{.size = 16, .growth = 8, .grow_times = 3};
  std::vector<unsigned char> buffer;
  const auto read = ReadSized<int>(kTooSmall, std::ref(table), buffer);
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(table.calls, 5);  // size query, three refetches of a grown table, the fetch that fits
  EXPECT_EQ(buffer[0], 42);
}

TEST(ReadSized, SizingAndFetchFailures) {
  std::vector<unsigned char> buffer;
  auto sizing = ReadSized<int>(kTooSmall, [](unsigned char*, unsigned long*) { return 87u; }, buffer);
  EXPECT_EQ(sizing.failure, TableRead<int>::Failure::kSizing);
  EXPECT_EQ(sizing.error, 87u);

  // kTooSmall with a size of zero leaves nothing to fetch, so it is a sizing failure.
  auto empty = ReadSized<int>(kTooSmall, [](unsigned char*, unsigned long* size) { *size = 0; return kTooSmall; }, buffer);
  EXPECT_EQ(empty.failure, TableRead<int>::Failure::kSizing);

  auto fetch = ReadSized<int>(
      kTooSmall,
      [](unsigned char* data, unsigned long* size) {
        *size = 4;
        return data == nullptr ? kTooSmall : 8u;
      },
      buffer);
  EXPECT_EQ(fetch.failure, TableRead<int>::Failure::kFetch);
  EXPECT_EQ(fetch.error, 8u);

  // Grows for longer than the attempt limit allows, so the limit ends the loop and the last
  // kTooSmall becomes the reported error.
  GrowingTable endless{.size = 16, .growth = 8, .grow_times = 1000};
  auto bounded = ReadSized<int>(kTooSmall, std::ref(endless), buffer);
  EXPECT_EQ(bounded.failure, TableRead<int>::Failure::kFetch);
  EXPECT_EQ(bounded.error, kTooSmall);
  EXPECT_EQ(endless.calls, 1 + kMaxTableFetchAttempts);
}

}  // namespace
}  // namespace quorvel
