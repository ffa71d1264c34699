#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/scrollbar.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

const Color kThumb(0x80112233);

// 20 rows of 100 px in a 400 x 300 surface: 300 px in view of 2000, 1700 px to scroll.
class ScrollbarTest : public ::testing::Test {
 protected:
  void show(bool always, Axis axis = Axis::vertical) {
    Widgets rows;
    for (int i = 0; i < 20; ++i) rows.push_back(SizedBox({100.0, 100.0}));
    tester.pumpWidget(Scrollbar({.thumbVisibility = always,
                                 .color = kThumb,
                                 .child = ListView(rows, {.scrollDirection = axis, .controller = &controller})}));
  }
  std::optional<Rect> thumb() {
    tester.pump();
    std::optional<Rect> found;
    for (const CanvasOp* op : tester.canvas().opsOf(CanvasOpKind::rrect)) {
      if (op->paint.color == kThumb) {
        EXPECT_FALSE(found) << "one thumb";
        EXPECT_EQ(op->radius, BorderRadius::circular(4));
        found = op->bounds;
      }
    }
    return found;
  }
  ScrollController controller;  // outlives the tester, whose list listens to it
  WidgetTester tester{Size{400, 300}};
};

TEST_F(ScrollbarTest, ThumbIsSizedByTheViewAndPlacedByTheOffset) {
  show(true);
  // 300 * 300 / 2000 = 45 px long, 2 px from the right edge, 8 px thick.
  EXPECT_EQ(thumb(), (Rect{390, 0, 8, 45})) << "shown from the first frame when asked to be";
  struct Case {
    double offset;
    double top;
  };
  for (const auto& c : std::vector<Case>{{850, 127.5}, {1700, 255}, {0, 0}}) {
    controller.jumpTo(c.offset);
    EXPECT_EQ(thumb(), (Rect{390, c.top, 8, 45})) << c.offset;
  }
}

TEST_F(ScrollbarTest, ShownWhileScrollingThenHiddenAfterTheDelay) {
  show(false);
  EXPECT_EQ(thumb(), std::nullopt);
  controller.jumpTo(340);
  EXPECT_EQ(thumb(), (Rect{390, 51, 8, 45}));
  tester.pump(kScrollbarHideDelay - milliseconds(1));
  EXPECT_TRUE(thumb());
  tester.pump(milliseconds(1));
  EXPECT_EQ(thumb(), std::nullopt);

  tester.drag(find::byType<ListView>(), {0, -100});  // a finger drag on the content
  EXPECT_TRUE(thumb());
  EXPECT_EQ(controller.offset(), 440);
  tester.pump(kScrollbarHideDelay);
  EXPECT_EQ(thumb(), std::nullopt);
  EXPECT_EQ(tester.loop().pendingTasks(), 0u);
}

TEST_F(ScrollbarTest, DraggingTheThumbScrollsInProportion) {
  show(true);
  // (300 - 45) px of thumb travel for 1700 px of content: 20/3 px per px.
  tester.dragFrom({394, 20}, {0, 51});
  EXPECT_DOUBLE_EQ(controller.offset(), 340) << "the thumb follows the pointer, the content the other way";
  EXPECT_EQ(thumb(), (Rect{390, 51, 8, 45}));
  tester.dragFrom({394, 150}, {0, 40});  // below the thumb: the list scrolls back by the drag
  EXPECT_DOUBLE_EQ(controller.offset(), 300);
}

TEST_F(ScrollbarTest, HorizontalViewsAndContentThatFitsShowNoneOrABottomThumb) {
  show(true, Axis::horizontal);
  // 400 of 2000 px in view: 80 px long, along the bottom.
  EXPECT_EQ(thumb(), (Rect{0, 290, 80, 8}));
  tester.pumpWidget(Scrollbar({.thumbVisibility = true, .color = kThumb, .child = ListView({SizedBox::height(50)})}));
  EXPECT_EQ(thumb(), std::nullopt) << "nothing to scroll";
}

TEST_F(ScrollbarTest, NestedScrollViewsDoNotMoveTheOuterThumb) {
  Widgets rows;
  Widgets cells;
  for (int i = 0; i < 10; ++i) cells.push_back(SizedBox::width(100));
  rows.push_back(SizedBox::height(100, ListView(cells, {.scrollDirection = Axis::horizontal, .key = Key("inner")})));
  for (int i = 0; i < 19; ++i) rows.push_back(SizedBox::height(100));
  tester.pumpWidget(Scrollbar({.thumbVisibility = true, .color = kThumb, .child = ListView(rows, {.controller = &controller})}));
  tester.drag(find::byKey(Key("inner")), {-200, 0});
  EXPECT_EQ(thumb(), (Rect{390, 0, 8, 45}));
}

}  // namespace
}  // namespace toolkit
