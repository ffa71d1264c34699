/*
 * Checks how pointer, text, key and wheel input finds its target in the widget tree. The hover
 * cases wrap parts of the tree in regions that log their events by name, then compare the exact
 * order after every move. The last case sends text, keys and wheel steps straight to the binding
 * and reads the results from the two controllers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/mouse_region.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {
namespace {

// Hover events as "enter a", "hover a", "exit a".
struct HoverLog {
  std::vector<std::string> events;
  // The callbacks keep a pointer to this log and a copy of the name, so a temporary name may be
  // passed in.
  WidgetRef region(const std::string& name, WidgetRef child, std::optional<MouseCursor> cursor = {}, bool opaque = true) {
    return MouseRegion({.onEnter = [this, name](const PointerEvent&) { events.push_back("enter " + name); },
                        .onExit = [this, name](const PointerEvent&) { events.push_back("exit " + name); },
                        .onHover = [this, name](const PointerEvent&) { events.push_back("hover " + name); },
                        .cursor = cursor,
                        .opaque = opaque,
                        .child = std::move(child)});
  }
  // Empties the log as it returns it, so each check sees only what happened since the one before.
  std::vector<std::string> take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

TEST(Hover, EnterHoverExitFollowThePointerThroughNestedAndStackedRegions) {
  WidgetTester tester;
  HoverLog log;
  std::vector<MouseCursor> cursors;
  tester.binding().setMouseCursorHandler([&](MouseCursor c) { cursors.push_back(c); });
  // "outer" covers 0..400 x 0..400, "inner" 100..200 inside it; "top" lies over the right half
  // in a stack, opaque, so "outer" does not count under it; "glass" is not opaque.
  tester.pumpWidget(Align(Alignment::topLeft(),
      SizedBox({400.0, 400.0,
                Stack({log.region("outer", Padding(EdgeInsets::all(100), Align(Alignment::topLeft(), SizedBox::square(100, log.region("inner", SizedBox::expand(), MouseCursor::click))))),
                       Positioned({.left = 300.0, .top = 0.0, .width = 100.0, .height = 100.0}, log.region("top", SizedBox::expand(), MouseCursor::text)),
                       Positioned({.left = 0.0, .top = 300.0, .width = 100.0, .height = 100.0}, log.region("glass", SizedBox::expand(), {}, false))},
                      {.fit = StackFit::expand})})));

  // Within one move, exits come first, from the innermost region outwards. Enters follow from the
  // outermost inwards, and hovers last, with the front region first.
  tester.hoverAt({50, 50});
  EXPECT_EQ(log.take(), (Events{"enter outer", "hover outer"}));
  tester.hoverAt({150, 150});
  EXPECT_EQ(log.take(), (Events{"enter inner", "hover inner", "hover outer"}));
  EXPECT_EQ(tester.binding().mouseCursor(), MouseCursor::click);
  // "top" covers x 300 to 400 and y 0 to 100. Being opaque, it makes the pointer leave "outer"
  // although it is still within its bounds.
  tester.hoverAt({350, 50});
  EXPECT_EQ(log.take(), (Events{"exit inner", "exit outer", "enter top", "hover top"}));
  EXPECT_EQ(tester.binding().mouseCursor(), MouseCursor::text);
  // "glass" covers x 0 to 100 and y 300 to 400 and lets "outer" be entered as well. Neither names
  // a cursor, so the basic one returns.
  tester.hoverAt({50, 350});
  EXPECT_EQ(log.take(), (Events{"exit top", "enter outer", "enter glass", "hover glass", "hover outer"}));
  EXPECT_EQ(tester.binding().mouseCursor(), MouseCursor::basic);
  tester.hoverAt({600, 350});
  EXPECT_EQ(log.take(), (Events{"exit glass", "exit outer"}));
  tester.hoverAt({150, 150});
  log.take();
  tester.mouseExit();
  EXPECT_EQ(log.take(), (Events{"exit inner", "exit outer"}));
  // The handler is called on changes only. The first move, over "outer", and the move out to x 600
  // keep the basic cursor and add no entry.
  EXPECT_EQ(cursors, (std::vector<MouseCursor>{MouseCursor::click, MouseCursor::text, MouseCursor::basic,
                                               MouseCursor::click, MouseCursor::basic}));
}

TEST(Hover, ContentMovingUnderARestingPointerAndGoneRegions) {
  ScrollController controller;  // outlives the tester, whose list listens to it
  WidgetTester tester({200, 200});
  HoverLog log;
  Widgets rows;
  // Rows are 100 px high, so y 50 is in row 0, and after the jump by 100 it is in row 1.
  for (int i = 0; i < 10; ++i) rows.push_back(log.region("row" + std::to_string(i), SizedBox::height(100)));
  tester.pumpWidget(ListView(rows, {.controller = &controller}));
  tester.hoverAt({50, 50});
  EXPECT_EQ(log.take(), (Events{"enter row0", "hover row0"}));
  controller.jumpTo(100);
  tester.pump();  // after the frame the resting pointer lies over the next row; no hover move
  EXPECT_EQ(log.take(), (Events{"exit row0", "enter row1"}));

  // A hovered region that leaves the tree is dropped quietly; a new one under the pointer enters.
  tester.pumpWidget(log.region("other", SizedBox::expand()));
  EXPECT_EQ(log.take(), (Events{"enter other"}));
  tester.pumpWidget(SizedBox::expand());
  // The region is gone, so neither this move nor the exit may reach its callbacks.
  tester.hoverAt({60, 60});
  tester.mouseExit();
  EXPECT_EQ(log.take(), Events{});
}

TEST(Hover, PressedMovesCountAsHoverAndDragsStillWork) {
  WidgetTester tester;
  HoverLog log;
  int taps = 0;
  tester.pumpWidget(Align(Alignment::topLeft(), SizedBox::square(100, log.region("button",
      GestureDetector({.onTap = [&] { ++taps; }, .behavior = HitTestBehavior::opaque, .child = SizedBox::expand()})))));
  tester.tapAt({50, 50});
  EXPECT_EQ(taps, 1);
  // A tap presses and releases without moving, which enters the region but logs no hover.
  EXPECT_EQ(log.take(), (Events{"enter button"}));
  // Goes from the centre at x 50 to x 250, well outside the 100 px button. How many moves lie
  // between is left open, so only the last event is compared.
  tester.drag(find::byType<GestureDetector>(), {200, 0});
  Events dragged = log.take();
  ASSERT_FALSE(dragged.empty());
  EXPECT_EQ(dragged.back(), "exit button");
  EXPECT_EQ(taps, 1) << "a drag out of the button is no tap";
}

TEST(Input, TypedTextKeysAndWheelReachTheirTargets) {
  TextEditingController field;  // both outlive the tester, whose widgets listen to them
  ScrollController scroll;
  WidgetTester tester;
  Widgets rows;
  for (int i = 0; i < 20; ++i) rows.push_back(SizedBox::height(100));
  // Autofocus directs text and keys to the field without a tap, while the wheel goes to the list
  // under the given position.
  tester.pumpWidget(Column({EditableText({.controller = &field, .autofocus = true}),
                            Expanded(ListView(rows, {.controller = &scroll}))}));
  WidgetsBinding& b = tester.binding();
  EXPECT_TRUE(b.dispatchText("h\u00e9"));
  EXPECT_FALSE(b.dispatchText("\r\b\t\x7f")) << "control characters are keys, not text";
  // The control character is dropped and the y is kept, so mixed input still counts as handled.
  // The field now holds three characters.
  EXPECT_TRUE(b.dispatchText("\x01y"));
  EXPECT_TRUE(b.dispatchKey({LogicalKey::arrowLeft}));
  // The caret stands before the y, so the accented letter goes, and it goes whole although it
  // takes two bytes in UTF-8.
  EXPECT_TRUE(b.dispatchKey({LogicalKey::backspace}));
  EXPECT_EQ(field.text(), "hy");
  EXPECT_FALSE(b.dispatchKey({LogicalKey::escape})) << "a field leaves Escape to others";

  b.dispatchScroll({400, 300}, {0, 150});
  EXPECT_EQ(scroll.offset(), 150) << "positive dy scrolls towards the end";
  // 150 - 500 would be -350, but the offset stops at the start of the list.
  b.dispatchScroll({400, 300}, {0, -500});
  EXPECT_EQ(scroll.offset(), 0);
}

}  // namespace
}  // namespace toolkit
