/*
 * Lays out one line of text with a box inside it and checks the position of the box, the text that
 * finders see and the runs that are drawn. The second tree narrows the same spans until the line
 * has to be cut.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/rich_text.h"

namespace toolkit {
namespace {

TEST(RichText, InlineBoxesSitCentredInTheLineAndTheLineEndsInAnEllipsis) {
  WidgetTester tester;
  TextStyle base{.fontSize = 10};
  TextStyle emoji{.fontSize = 10, .fontFamily = "Segoe UI Emoji"};
  double flag = 10 * 1.05;
  auto spans = std::vector<InlineSpan>{
      InlineSpan::plain("ab "), InlineSpan::inlineWidget(SizedBox({flag, flag, nullptr, Key("flag")})),
      InlineSpan::plain(" cd", emoji)};
  tester.pumpWidget(Align(Alignment::topLeft(), SizedBox({200.0, std::nullopt,
      RichText(spans, {.style = base, .maxLines = 1, .overflow = TextOverflow::ellipsis, .textAlign = TextAlign::center,
                       .key = Key("rich")})})));
  // 3 glyphs, the 10.5 px flag, 3 glyphs: 70.5 px, centred in 200.
  Rect box = tester.rectOf(find::byKey(Key("flag")));
  // The line is 30 + 10.5 + 30 = 70.5 px wide and starts at 64.75; the three glyphs before the
  // flag put it at 94.75.
  EXPECT_DOUBLE_EQ(box.left, (200 - 70.5) / 2 + 30);
  EXPECT_DOUBLE_EQ(box.top, 0);
  // The box adds no character to the text, so the spaces on both sides of it meet.
  EXPECT_TRUE(tester.any(find::text("ab  cd")));
  EXPECT_EQ(tester.canvas().visibleTexts(), (std::vector<std::string>{"ab ", " cd"}));

  tester.pumpWidget(Align(Alignment::topLeft(), SizedBox({60.0, std::nullopt,
      RichText(spans, {.style = base, .maxLines = 1, .overflow = TextOverflow::ellipsis})})));
  // Up to the flag 40.5 of the 60 px are used. The ellipsis brings that to 50.5; keeping even the
  // space before "cd" would make it 60.5, so the whole last run gives way.
  EXPECT_EQ(tester.canvas().visibleTexts(), (std::vector<std::string>{"ab ", "\u2026"}));
}

}  // namespace
}  // namespace toolkit
