/*
 * Checks how high a scroll view becomes under loose, minimum and tight height limits, and how far
 * it can then scroll. A table of cases goes through one helper that puts either kind of view into
 * the same box. The height is found by key and the scroll range through the controller, both after
 * a pump, since they depend on layout.
 */
#include <gtest/gtest.h>

#include <string>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {
namespace {

struct ViewCase {
  std::string name;
  double contentHeight;
  bool list;         // a list view rather than a single child view
  bool shrinkWrap;   // asked for on the list view
  double expectedHeight;
  // Content height less view height, but not below zero: 500 - 300 = 200, while 80 in a list that
  // fills 300 gives 0.
  double expectedMaxScroll;
};

// In room of at most 300 high (loose, as in a sheet or a dialog).
WidgetRef inLooseRoom(const ViewCase& c, ScrollController& controller) {
  WidgetRef content = SizedBox({100.0, c.contentHeight, Text("content")});
  WidgetRef view = c.list ? WidgetRef(ListView({content}, {.controller = &controller, .shrinkWrap = c.shrinkWrap,
                                                           .key = Key("view")}))
                          : WidgetRef(SingleChildScrollView(content, {.controller = &controller, .key = Key("view")}));
  // The minimum height of 0 lets a view be shorter than the room; the maximum of 300 is where the
  // tall cases stop growing.
  return Align(Alignment::topCenter(), ConstrainedBox(BoxConstraints{0, 200, 0, 300}, view));
}

TEST(ShrinkWrap, AScrollViewInLooseRoomTakesItsContentsHeightUpToTheRoom) {
  const ViewCase cases[] = {
      {"a short single child", 120, false, false, 120, 0},
      {"a tall single child", 500, false, false, 300, 200},
      {"a short shrink-wrapped list", 80, true, true, 80, 0},
      {"a tall shrink-wrapped list", 450, true, true, 300, 150},
      {"a short list that fills", 80, true, false, 300, 0},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester tester({400, 600});
    ScrollController controller;
    tester.pumpWidget(inLooseRoom(c, controller));
    EXPECT_DOUBLE_EQ(tester.sizeOf(find::byKey(Key("view"))).height, c.expectedHeight);
    EXPECT_DOUBLE_EQ(controller.position().maxScrollExtent(), c.expectedMaxScroll);
  }
}

TEST(ShrinkWrap, ATallShrinkWrappedViewStillScrollsToItsEnd) {
  WidgetTester tester({400, 600});
  ScrollController controller;
  tester.pumpWidget(inLooseRoom({"tall", 500, false, false, 300, 200}, controller));
  // 1000 lies beyond the range, so the offset ends at 500 - 300 = 200.
  controller.jumpTo(1000);
  tester.pump();
  EXPECT_DOUBLE_EQ(controller.offset(), 200);
  EXPECT_DOUBLE_EQ(tester.sizeOf(find::byKey(Key("view"))).height, 300);
}

TEST(ShrinkWrap, AMinimumHeightIsKeptAndTightRoomIsFilled) {
  WidgetTester tester({400, 600});
  ScrollController first, second;
  // Both contents are 40 high, so neither result can come from them: the first view stops at the
  // minimum of 150, the second takes the exact 200 of its SizedBox.
  tester.pumpWidget(Column({ConstrainedBox(BoxConstraints{0, 400, 150, 300},
                                           SingleChildScrollView(SizedBox({100.0, 40.0, Text("a")}),
                                                                 {.controller = &first, .key = Key("min")})),
                            SizedBox({.height = 200,
                                      .child = SingleChildScrollView(SizedBox({100.0, 40.0, Text("b")}),
                                                                     {.controller = &second, .key = Key("tight")})})}));
  EXPECT_DOUBLE_EQ(tester.sizeOf(find::byKey(Key("min"))).height, 150);
  EXPECT_DOUBLE_EQ(tester.sizeOf(find::byKey(Key("tight"))).height, 200);
}

}  // namespace
}  // namespace toolkit
