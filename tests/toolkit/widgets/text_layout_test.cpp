/*
 * Tests text layout from line breaking up to the render objects that use it. A shaper with a fixed
 * advance turns widths into plain arithmetic, so line breaks, carets, selections and hits can be
 * stated as exact numbers. Counting shapers then bound how much measuring a layout may cost, both
 * for long text and for a repeated layout of unchanged text. Positions are code point indexes into
 * the source text, not bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/rendering/render_basic.h"
#include "toolkit/rendering/render_editable.h"
#include "toolkit/rendering/text_positions.h"
#include "toolkit/testing/fixed_text_shaper.h"

namespace toolkit {
namespace {

// Every code point is 10 px wide and lines are 10 px high.
const TextStyle kStyle{.fontSize = 10};
const FixedAdvanceTextShaper kShaper;

// A laid-out line reduced to what the cases compare. The range is half open and covers source text
// only, so an added ellipsis lengthens the text but not the range.
struct Line {
  std::string text;
  int start, end;
  bool operator==(const Line&) const = default;
};

// Lets a failed comparison print readable lines, such as "abc" [0,3).
std::ostream& operator<<(std::ostream& os, const Line& l) { return os << '"' << l.text << "\" [" << l.start << ',' << l.end << ')'; }

std::vector<Line> linesOf(const TextLayout& layout) {
  std::vector<Line> out;
  for (const auto& l : layout.lines) out.push_back({l.text, l.start, l.end});
  return out;
}

TEST(TextLayout, BreaksLongWordsByCodePointAndEndsCutTextInAnEllipsis) {
  struct Case {
    const char* name;
    std::string text;
    double maxWidth;
    // 0 sets no limit, as in the first case, where four lines come out.
    int maxLines;
    TextOverflow overflow;
    bool softWrap;
    std::vector<Line> lines;
  };
  const auto clip = TextOverflow::clip;
  const auto ellipsis = TextOverflow::ellipsis;
  std::vector<Case> cases = {
      {"a word longer than the line", "abcdefghij", 35, 0, clip, true,
       {{"abc", 0, 3}, {"def", 3, 6}, {"ghi", 6, 9}, {"j", 9, 10}}},
      {"a long word starts on its own line", "ab cdefghij", 35, 0, clip, true,
       {{"ab", 0, 2}, {"cde", 3, 6}, {"fgh", 6, 9}, {"ij", 9, 11}}},
      {"two-byte letters", "\u0436\u0436\u0436\u0436\u0436", 20, 0, clip, true,
       {{"\u0436\u0436", 0, 2}, {"\u0436\u0436", 2, 4}, {"\u0436", 4, 5}}},
      {"three-byte letters", "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8", 30, 0, clip, true,
       {{"\u65e5\u672c\u8a9e", 0, 3}, {"\u30c6\u30ad\u30b9", 3, 6}, {"\u30c8", 6, 7}}},
      {"four-byte emoji", "\U0001F600\U0001F600\U0001F600", 25, 0, clip, true,
       {{"\U0001F600\U0001F600", 0, 2}, {"\U0001F600", 2, 3}}},
      {"ellipsis inside a broken word", "abcdefghij", 35, 2, ellipsis, true, {{"abc", 0, 3}, {"de\u2026", 3, 5}}},
      {"ellipsis after a word break", "a bcdefgh", 35, 2, ellipsis, true, {{"a", 0, 1}, {"bc\u2026", 2, 4}}},
      {"ellipsis on multi-byte text", "\u0436\u0436\u0436\u0436\u0436\u0436\u0436", 35, 1, ellipsis, true,
       {{"\u0436\u0436\u2026", 0, 2}}},
      {"no wrapping, cut at the box", "abcdefgh", 35, 0, ellipsis, false, {{"ab\u2026", 0, 2}}},
      {"text that fits keeps no ellipsis", "abc", 35, 1, ellipsis, true, {{"abc", 0, 3}}},
      {"an address is cut after a separator", "https://vpn.example.com/subscriptions", 250, 0, clip, true,
       {{"https://vpn.example.com/", 0, 24}, {"subscriptions", 24, 37}}},
      {"a separator early in the line is not taken", "a/bcdefghijklmnop", 100, 0, clip, true,
       {{"a/bcdefghi", 0, 10}, {"jklmnop", 10, 17}}},
      {"a long word leaves no lone letter", "abcdefghijk", 100, 0, clip, true, {{"abcdefgh", 0, 8}, {"ijk", 8, 11}}},
      {"hard breaks and an empty line", "ab\n\ncdefg", 30, 0, clip, true,
       {{"ab", 0, 2}, {"", 3, 3}, {"cde", 4, 7}, {"fg", 7, 9}}},
      {"spaces at a soft break are dropped", "ab   cd", 30, 0, clip, true, {{"ab", 0, 2}, {"cd", 5, 7}}},
      {"a glyph wider than the line still shows", "ab", 5, 0, clip, true, {{"a", 0, 1}, {"b", 1, 2}}},
  };
  for (const auto& c : cases) {
    TextLayout layout = layoutText(kShaper, c.text, kStyle, c.maxWidth, c.maxLines, c.overflow, c.softWrap);
    EXPECT_EQ(linesOf(layout), c.lines) << c.name;
    double widest = 0;
    // Counted in code points, since bytes would double the width of two-byte letters; the ellipsis
    // counts as one.
    for (const auto& l : layout.lines) widest = std::max(widest, 10.0 * double(splitCodePoints(l.text).size()));
    // The width is capped at the box: "a" is 10 px wide in a box of 5, so the size is 5. Empty
    // lines still add 10 px of height.
    EXPECT_EQ(layout.size, (Size{std::min(widest, c.maxWidth), 10.0 * double(c.lines.size())})) << c.name;
  }
}

TEST(TextPositions, CaretsSelectionsAndHitsFollowTheLines) {
  // "ab" | "cde" | "fgh" | "ij": the space after "ab" is dropped at the break.
  TextLayout wrapped = layoutText(kShaper, "ab cdefghij", kStyle, 35);
  struct CaretCase {
    int position;
    Rect rect;
  };
  // Position 6 is both the end of "cde" and the start of "fgh", and its caret goes to the later
  // line. Position 2 stays at the end of "ab" because the dropped space separates it from position
  // 3.
  for (const auto& c : std::vector<CaretCase>{{0, {0, 0, 2, 10}},
                                              {2, {20, 0, 2, 10}},
                                              {3, {0, 10, 2, 10}},
                                              {6, {0, 20, 2, 10}},
                                              {11, {20, 30, 2, 10}}}) {
    EXPECT_EQ(caretRect(kShaper, wrapped, c.position, 2), c.rect) << c.position;
  }
  EXPECT_EQ(selectionRects(kShaper, wrapped, 1, 7),
            (std::vector<Rect>{{10, 0, 20, 10}, {0, 10, 30, 10}, {0, 20, 10, 10}}))
      << "the dropped space is selected at the end of its line";
  EXPECT_TRUE(selectionRects(kShaper, wrapped, 4, 4).empty());

  // The break is position 2, so 1 to 4 covers "b", the break and "c": 20 px on the first line and
  // 10 px on the second.
  TextLayout lines = layoutText(kShaper, "ab\ncd", kStyle, 100);
  EXPECT_EQ(selectionRects(kShaper, lines, 1, 4), (std::vector<Rect>{{10, 0, 20, 10}, {0, 10, 10, 10}}))
      << "a selected line break shows as a space";
  EXPECT_EQ(caretRect(kShaper, lines, 2, 2), (Rect{20, 0, 2, 10}));
  EXPECT_EQ(caretRect(kShaper, lines, 3, 2), (Rect{0, 10, 2, 10}));

  struct HitCase {
    Offset point;
    int position;
  };
  // The line comes from y and the nearest code point edge from x: 14 px rounds to one letter into
  // "cde", giving 3 + 1 = 4, and 16 px rounds to two, giving 5. Points outside are held to the
  // nearest line and its ends, so x = 25 beside "ab" gives 2.
  for (const auto& c : std::vector<HitCase>{{{14, 12}, 4}, {{16, 12}, 5}, {{100, 35}, 11}, {{-5, -5}, 0}, {{25, 3}, 2}}) {
    EXPECT_EQ(positionAt(kShaper, wrapped, c.point), c.position) << c.point.dx << "," << c.point.dy;
  }
}

using CountingShaper = CountingTextShaper;

TEST(TextLayout, ALongParagraphIsBrokenWithAFewMeasurementsPerLine) {
  // Forty words of nine letters; four words (39 code points) fit on a line.
  std::string text;
  for (int word = 0; word < 40; ++word) text += word == 0 ? "abcdefghi" : " abcdefghi";
  CountingShaper shaper;
  // Four words and three spaces take 390 of the 395 px, so forty words make ten lines. The limit
  // of 150 measurements below is then 15 a line, well under the 39 code points on each.
  TextLayout layout = layoutText(shaper, text, kStyle, 395);
  ASSERT_EQ(layout.lines.size(), 10u);
  for (const auto& line : layout.lines) EXPECT_EQ(line.text, "abcdefghi abcdefghi abcdefghi abcdefghi");
  // Not one measurement per code point of each line: a log viewer's text is laid out at every
  // frame, and the platform shaper keeps only the last two thousand lines it measured.
  EXPECT_LE(shaper.measurements, 150);
}

TEST(TextLayout, LongTextIsShapedInProportionToItsLength) {
  // A pasted 64 KB line without a space: 39 code points fit on a line of 395 px.
  const std::string letters(64 * 1024, 'a');
  // Words of five Cyrillic letters and a space: six words fit on a line.
  std::string words;
  std::size_t wordCount = 0;
  // Each round adds 11 bytes but only 6 code points. Six words need 35 code points without the
  // last space and a seventh would need 41, more than the 39 that fit.
  for (; words.size() < 64 * 1024; ++wordCount) words += "\u0430\u0431\u0432\u0433\u0434 ";
  struct Case {
    const char* name;
    // A reference, so the long strings are not copied into the table; they are locals that outlive
    // it.
    const std::string& text;
    int maxLines;
    TextOverflow overflow;
    bool softWrap;
    std::size_t lines;
    std::size_t shapedAtMost;
  };
  // Adding 38 or 5 before dividing rounds the line count up: 65536 letters at 39 a line give 1681
  // lines. The byte limits grow with the text except for the two-line ellipsis, whose fixed 8 KB
  // can be met only if layout stops long before the end of the 64 KB.
  const std::vector<Case> cases = {
      {"broken into every line", letters, 0, TextOverflow::clip, true, (letters.size() + 38) / 39, 4 * letters.size()},
      {"broken at spaces", words, 0, TextOverflow::clip, true, (wordCount + 5) / 6, 4 * words.size()},
      {"two lines and an ellipsis", letters, 2, TextOverflow::ellipsis, true, 2, 8 * 1024},
      {"one line cut at the box", letters, 1, TextOverflow::ellipsis, false, 1, 2 * letters.size()},
  };
  for (const auto& c : cases) {
    CountingShaper shaper;
    TextLayout layout = layoutText(shaper, c.text, kStyle, 395, c.maxLines, c.overflow, c.softWrap);
    EXPECT_EQ(layout.lines.size(), c.lines) << c.name;
    EXPECT_LE(shaper.shapedBytes, c.shapedAtMost) << c.name;
    // The ellipsis must fit as well, so a cut line is held to the same width.
    for (const auto& l : layout.lines) EXPECT_LE(l.width, 395) << c.name;
  }
}

TEST(TextLayout, TextLaidOutAgainUnchangedIsNotShapedAgain) {
  // Every frame lays the whole tree out: a box whose text did not change shapes nothing.
  CountingShaper shaper;
  // The render objects are handed no shaper and measure through the current one, so it has to be
  // set before their first layout.
  TextShaper::setCurrent(&shaper);
  RenderParagraph paragraph;
  paragraph.text = "abcdefghi abcdefghi abcdefghi";
  paragraph.style = kStyle;
  RenderEditable field;
  field.text = std::string(2000, 'x');
  field.style = kStyle;
  field.maxLines = 5;
  const BoxConstraints narrow = BoxConstraints::loose({150, 1000});
  paragraph.layout(narrow);
  field.layout(narrow);
  // Later checks compare against this count, so the cost of the first layout is left out.
  const std::size_t first = shaper.shapedBytes;
  paragraph.layout(narrow);
  field.layout(narrow);
  EXPECT_LE(shaper.shapedBytes - first, 15u) << "at most the caret's line measured again";
  EXPECT_EQ(paragraph.textLayout().lines.size(), 3u);

  // Colour changes no measurement, yet a reused layout must still carry the new style.
  paragraph.style.color = Color(0xFFFF0000);
  paragraph.layout(narrow);
  EXPECT_EQ(paragraph.textLayout().style.color, Color(0xFFFF0000)) << "another colour is drawn";
  // Taken after the colour change, so the increase checked next can come only from the new width.
  // All 29 code points then fit in 400 px on one line, where 150 px had room for one word a line.
  const std::size_t coloured = shaper.shapedBytes;
  paragraph.layout(BoxConstraints::loose({400, 1000}));
  EXPECT_GT(shaper.shapedBytes, coloured) << "another width";
  EXPECT_EQ(paragraph.textLayout().lines.size(), 1u);
  // The constraints stay the same here, so a layout reused on width alone would still show the old
  // text.
  paragraph.text = "abc";
  paragraph.layout(BoxConstraints::loose({400, 1000}));
  EXPECT_EQ(paragraph.textLayout().lines.front().text, "abc") << "another text";
  // The shaper is a local; leaving it current would let a later test reach a destroyed object.
  TextShaper::setCurrent(nullptr);
}

}  // namespace
}  // namespace toolkit
