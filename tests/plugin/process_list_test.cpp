/*
 * Checks Base64 encoding, the case-blind ordering of names, the building of process rows from a
 * snapshot and the conversion of icon pixels, all on made-up data without looking at running
 * processes. For the rows, a fixture answers the path and icon lookups from its own fields and
 * records each one, so tests fill in the paths, run the walk and then compare both the rows and
 * the lookups made. The icon text cG5n expected there is the Base64 form of the three bytes p, n,
 * g.
 */
#include "plugin/process_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quorvel {
namespace {

TEST(Base64Encode, PadsTheLastGroup) {
  // Three bytes make four characters, and a shorter last group is filled with =. The bytes FF FE
  // FD split into the 6-bit values 63, 63, 59 and 61, which give //79.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(Base64Encode(std::vector<uint8_t>(input.begin(), input.end())), expected) << input;
  }
}

TEST(LessIgnoreCase, ComparesLowerCasedBytes) {
  // The left entry gets the lower process id, so the last check below, where A and a count as
  // equal, also shows that the id does not break ties.
  const auto less = [](const char* a, const char* b) { return LessIgnoreCase({a, 1, ""}, {b, 2, ""}); };
  EXPECT_TRUE(less("Apple.exe", "banana.exe"));
  EXPECT_FALSE(less("banana.exe", "Apple.exe"));
  EXPECT_TRUE(less("code", "code.exe"));
  EXPECT_FALSE(less("code.exe", "code"));
  // 0xD0 lies above z (0x7A) as an unsigned byte; as a signed one it would be -48 and sort first.
  EXPECT_TRUE(less("z.exe", "\xd0\xb0.exe")) << "bytes above 0x7F compare unsigned";
  EXPECT_FALSE(less("A", "a"));
}

class ProcessWalk : public ::testing::Test {
 protected:
  std::vector<RunningProcessEntry> Walk(const std::vector<SnapshotProcess>& snapshot) {
    return BuildProcessRows(
        snapshot, 42,
        [this](uint32_t pid) {
          path_queries_.push_back(pid);
          const auto it = paths_.find(pid);
          return it == paths_.end() ? std::wstring() : it->second;
        },
        [this](const std::wstring& path) {
          ++icon_queries_[path];
          return path == L"C:\\noicon.exe" ? std::vector<uint8_t>() : std::vector<uint8_t>{'p', 'n', 'g'};
        });
  }
  std::map<uint32_t, std::wstring> paths_;
  std::vector<uint32_t> path_queries_;
  std::map<std::wstring, int> icon_queries_;
};

TEST_F(ProcessWalk, FirstOfANameWinsSelfAndIdleAreLeftOutRowsSorted) {
  // Process 12 has no path here, yet must keep its row. Processes 0 and 42, the second alpha.exe
  // in capitals and the empty name are left out, so eight entries give four rows.
  paths_ = {{7, L"C:\\b\\Zeta.exe"}, {8, L"C:\\a\\alpha.exe"}, {11, L"C:\\a\\beta.exe"}};
  const auto rows = Walk({{0, "System Idle Process"},
                          {7, "Zeta.exe"},
                          {42, "plugin_tests.exe"},
                          {8, "alpha.exe"},
                          {9, "ALPHA.EXE"},
                          {10, ""},
                          {11, "Beta.exe"},
                          {12, "noicon.exe"}});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].name, "alpha.exe");
  EXPECT_EQ(rows[0].pid, 8u);
  EXPECT_EQ(rows[1].name, "Beta.exe");
  EXPECT_EQ(rows[2].name, "noicon.exe");
  EXPECT_EQ(rows[2].icon, "") << "no readable path, no icon";
  EXPECT_EQ(rows[3].name, "Zeta.exe");
  EXPECT_EQ(rows[3].icon, "cG5n");
  // The lookups follow the snapshot's order, not the sorted one, and skipped entries cause none.
  EXPECT_EQ(path_queries_, (std::vector<uint32_t>{7, 8, 11, 12})) << "duplicates cost no path query";
}

TEST_F(ProcessWalk, EachImagePathIsTurnedIntoAnIconOnceFailuresIncluded) {
  paths_ = {{1, L"C:\\shared.exe"}, {2, L"C:\\shared.exe"}, {3, L"C:\\noicon.exe"}, {4, L"C:\\noicon.exe"}};
  const auto rows = Walk({{1, "one.exe"}, {2, "two.exe"}, {3, "three.exe"}, {4, "four.exe"}});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(icon_queries_[L"C:\\shared.exe"], 1);
  // An empty icon is remembered like a good one, so the second process with this path must not
  // cause another attempt.
  EXPECT_EQ(icon_queries_[L"C:\\noicon.exe"], 1);
  for (const auto& row : rows) {
    EXPECT_EQ(row.icon, row.name == "one.exe" || row.name == "two.exe" ? "cG5n" : "") << row.name;
  }
}

std::vector<uint8_t> Pixel(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return {b, g, r, a}; }

TEST(IconPixels, UndoPremultiplicationAndKeepAlpha) {
  std::vector<uint8_t> pixels;
  for (const auto& p : {Pixel(10, 20, 30, 255), Pixel(64, 32, 0, 128), Pixel(0, 0, 0, 0), Pixel(200, 0, 0, 100)}) {
    pixels.insert(pixels.end(), p.begin(), p.end());
  }
  const std::vector<uint8_t> straight = IconPixelsToStraightAlpha(pixels, nullptr);
  // Each colour becomes colour * 255 / alpha, rounded: 64 at alpha 128 gives 127.5, so 128. 200 at
  // alpha 100 would give 510 and is capped at 255, and the pixel with alpha 0 stays all zero.
  EXPECT_EQ(straight, (std::vector<uint8_t>{10, 20, 30, 255, 128, 64, 0, 128, 0, 0, 0, 0, 255, 0, 0, 100}));
}

TEST(IconPixels, IconWithoutAlphaTakesOpacityFromItsMask) {
  const std::vector<uint8_t> colour = {10, 20, 30, 0, 40, 50, 60, 0};
  // Black in the mask means opaque and white transparent, so the first pixel gets alpha 255 and
  // the second is cleared, colours included. Without a mask both become opaque.
  const std::vector<uint8_t> mask = {0, 0, 0, 0, 255, 255, 255, 0};
  EXPECT_EQ(IconPixelsToStraightAlpha(colour, &mask), (std::vector<uint8_t>{10, 20, 30, 255, 0, 0, 0, 0}));
  EXPECT_EQ(IconPixelsToStraightAlpha(colour, nullptr), (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
}

}  // namespace
}  // namespace quorvel
