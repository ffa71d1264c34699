/*
 * Drives a page through ViewInputRouter with raw view events, as a host window would send them,
 * and checks what arrives in the widgets. The fixture's helpers build an event in physical pixels,
 * hand it to the router and pump a frame, after which a test reads the page's counters,
 * controllers or texts. Tests that call the router directly pump for themselves where they need a
 * new frame. Cases within one test build on each other, since page, focus and hover persist
 * between events. A separate table test covers the conversion from physical to logical pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/toolkit/view/input_test_page.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/view/view_input.h"
#include "toolkit/widgets/text_clipboard.h"

namespace toolkit {
namespace {

// Windows virtual-key codes; those of the letters equal their uppercase ASCII codes, so 0x41 is A
// whatever the Shift state.
constexpr int32_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkLeft = 0x25, kVkInsert = 0x2D,
                  kVkDelete = 0x2E, kVkKeyA = 0x41, kVkKeyC = 0x43, kVkKeyV = 0x56, kVkKeyX = 0x58;

// The page at 150 %: 144 DPI, so physical pixels are logical ones times 1.5.
class ViewInputTest : public ::testing::Test {
 protected:
  // 1200 x 900 at 144 DPI is 800 x 600 logical, exactly the tester's surface, so positions taken
  // from the tester can be passed to At() unchanged. Change the metrics, the factor in At() and
  // the tester's size together.
  ViewInputTest() {
    input.setMetrics({1200, 900, 144});
    tester.pumpWidget(page.build());
  }

  // Rounding to whole pixels moves a point by at most a third of a logical pixel: 33 becomes 49.5,
  // then 50, which the router reads as 33.33. Aim at centres, not at edges. `button` is filled in
  // for moves and wheel events too.
  QuorvelViewEvent At(int32_t kind, Offset logical, int32_t button = kQuorvelButtonLeft) {
    QuorvelViewEvent e{};
    e.kind = kind;
    e.x = static_cast<int32_t>(std::lround(logical.dx * 1.5));
    e.y = static_cast<int32_t>(std::lround(logical.dy * 1.5));
    e.button = button;
    return e;
  }
  // Press and release come without a frame between them; the one pump afterwards lets the rebuilt
  // widgets be read.
  void Click(Offset logical, int32_t button = kQuorvelButtonLeft) {
    input.handle(At(kQuorvelViewPointerDown, logical, button));
    input.handle(At(kQuorvelViewPointerUp, logical, button));
    tester.pump();
  }
  // Inside the fixture this name hides the widget key type, which is why the tests spell out
  // toolkit::Key. It sends a key press and release but no text event, so a letter sent this way
  // types nothing by itself.
  void Key(int32_t key, int32_t modifiers = 0) {
    QuorvelViewEvent e{};
    e.kind = kQuorvelViewKeyDown;
    e.key = key;
    e.modifiers = modifiers;
    input.handle(e);
    e.kind = kQuorvelViewKeyUp;
    input.handle(e);
    tester.pump();
  }
  // How many back requests one Escape makes.
  int BackRequestsFromEscape() {
    // The handler answers true to claim the request. It captures a local by reference and so has
    // to be removed before returning. A result of 0 would mean that something else took the
    // Escape.
    int backs = 0;
    const ListenerId id = tester.binding().addBackHandler([&] {
      ++backs;
      return true;
    });
    Key(kVkEscape);
    tester.binding().removeBackHandler(id);
    return backs;
  }

  // The event only points at the string's bytes, so `text` must live until handle() returns. The
  // size counts UTF-8 bytes, not characters: "Пр" is 4.
  void Type(const std::string& text) {
    QuorvelViewEvent e{};
    e.kind = kQuorvelViewText;
    e.text = text.data();
    e.text_size = text.size();
    input.handle(e);
    tester.pump();
  }

  testing_page::InputPage page;  // outlives the tester, whose fields listen to its controllers
  WidgetTester tester{{800, 600}};
  // Declared after the tester because it is built from the tester's binding; members are destroyed
  // in reverse order, so the router goes first.
  ViewInputRouter input{tester.binding()};
};

// Only the first click may count. Each later sequence leaves the counter at 1, so a stray tap
// shows up at the check right after it.
TEST_F(ViewInputTest, ALeftClickInPhysicalPixelsTapsTheButtonOtherPressesDoNot) {
  const Offset button = tester.centerOf(find::byKey(toolkit::Key("count")));
  Click(button);
  EXPECT_EQ(page.clicks.value(), 1);
  EXPECT_EQ(tester.textOf(find::byKey(toolkit::Key("count-text"))), "Clicked 1");

  Click(button, kQuorvelButtonRight);
  EXPECT_EQ(page.clicks.value(), 1) << "the right button makes no tap";

  // Pressed on the button, dragged off and released: no tap.
  input.handle(At(kQuorvelViewPointerDown, button));
  // 150 logical pixels down, 225 physical, is well off the button.
  input.handle(At(kQuorvelViewPointerMove, button + Offset{0, 150}));
  input.handle(At(kQuorvelViewPointerUp, button + Offset{0, 150}));
  EXPECT_EQ(page.clicks.value(), 1);

  // The window lost the input during the press: the press is dropped.
  input.handle(At(kQuorvelViewPointerDown, button));
  // This event carries no position or button; losing the focus alone must cancel the press, so
  // that the release after it finds nothing to complete.
  input.handle({.kind = kQuorvelViewFocusOut});
  input.handle(At(kQuorvelViewPointerUp, button));
  EXPECT_EQ(page.clicks.value(), 1);
  EXPECT_FALSE(input.hasFocus());

  // An unmatched release (the press went to another window) does nothing either.
  input.handle(At(kQuorvelViewPointerUp, button));
  EXPECT_EQ(page.clicks.value(), 1);
}

TEST_F(ViewInputTest, TextAndEditingKeysReachTheFocusedField) {
  Click(tester.centerOf(find::byKey(toolkit::Key("field"))));
  Type("Пр");
  Type("😀");
  Type("x");
  // Backspace removes the "x", then Left steps over the whole emoji, four bytes in UTF-8, so "и"
  // lands before it. A caret moving by bytes would split the emoji.
  Key(kVkBack);
  Key(kVkLeft);
  Type("и");
  EXPECT_EQ(page.field.text(), "При😀");

  Key(kVkKeyA);  // no Control: not a key of its own (its text comes as text input)
  EXPECT_EQ(page.field.text(), "При😀");
  // With everything selected, "ok" replaces the old text; without the selection it would be
  // inserted into it.
  Key(kVkKeyA, kQuorvelModifierControl);
  Type("ok");
  EXPECT_EQ(page.field.text(), "ok");
  Key(kVkReturn);
  EXPECT_EQ(page.submitted, "ok");
}

TEST_F(ViewInputTest, CopyCutAndPasteShortcutsOfWindowsReachTheField) {
  MemoryTextClipboard clipboard;
  TextClipboard::setCurrent(&clipboard);
  Click(tester.centerOf(find::byKey(toolkit::Key("field"))));
  // The steps share one field and one clipboard, so each row starts from the state the row above
  // left. Reordering or removing one changes what the later rows must expect.
  struct Step {
    int32_t key;
    int32_t modifiers;
    std::string text;       // typed before the key
    std::string field;      // afterwards
    std::string clipboard;  // afterwards
  };
  constexpr int32_t kCtrl = kQuorvelModifierControl, kShift = kQuorvelModifierShift;
  // The first paste refills the emptied field with "one", and Shift+Insert adds a second at the
  // caret: "oneone". Ctrl+Insert then copies that and Shift+Delete cuts it. Were Ctrl+Shift+V a
  // paste, its row would end with "twooneone" instead of "two".
  const Step steps[] = {
      {kVkKeyA, kCtrl, "one", "one", ""},
      {kVkKeyC, kCtrl, "", "one", "one"},
      {kVkKeyX, kCtrl, "", "", "one"},
      {kVkKeyV, kCtrl, "", "one", "one"},
      {kVkInsert, kShift, "", "oneone", "one"},
      {kVkKeyA, kCtrl, "", "oneone", "one"},
      {kVkInsert, kCtrl, "", "oneone", "oneone"},
      {kVkDelete, kShift, "", "", "oneone"},
      {kVkKeyV, kCtrl | kShift, "two", "two", "oneone"},  // not a shortcut
      {kVkDelete, 0, "", "two", "oneone"},                 // at the end: nothing to delete
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.key) + " " + std::to_string(step.modifiers));
    if (!step.text.empty()) Type(step.text);
    Key(step.key, step.modifiers);
    EXPECT_EQ(page.field.text(), step.field);
    EXPECT_EQ(clipboard.read(), step.clipboard);
  }
  // The current clipboard is a pointer to a local of this test, so it is reset before that local
  // dies. The EXPECT checks above do not return early, so a failed step still gets here.
  TextClipboard::setCurrent(nullptr);
}

TEST_F(ViewInputTest, MovesWithoutAPressHoverAndLeavingTheViewEndsTheHover) {
  const Offset button = tester.centerOf(find::byKey(toolkit::Key("count")));
  // Starts from outside the region, so that the next move is a real entry.
  input.handle(At(kQuorvelViewPointerMove, button + Offset{0, 300}));
  EXPECT_EQ(page.enters, 0);
  input.handle(At(kQuorvelViewPointerMove, button));
  EXPECT_EQ(page.enters, 1);
  EXPECT_EQ(tester.binding().mouseCursor(), MouseCursor::click);
  input.handle(At(kQuorvelViewPointerMove, button + Offset{2, 1}));
  EXPECT_EQ(page.enters, 1) << "still inside";
  input.handle({.kind = kQuorvelViewPointerLeave});
  EXPECT_EQ(page.exits, 1);
  EXPECT_EQ(tester.binding().mouseCursor(), MouseCursor::basic);

  // A press dragged out of the view keeps its hover until it is released.
  input.handle(At(kQuorvelViewPointerMove, button));
  input.handle(At(kQuorvelViewPointerDown, button));
  input.handle({.kind = kQuorvelViewPointerLeave});
  // The 1 is from the earlier leave; ending the hover during the press would make it 2.
  EXPECT_EQ(page.exits, 1);
  input.handle(At(kQuorvelViewPointerUp, button));
  tester.pump();
  EXPECT_EQ(page.clicks.value(), 1) << "hovering does not get in the way of a click";
}

TEST_F(ViewInputTest, EscapeNobodyTakesIsABackRequest) {
  EXPECT_EQ(BackRequestsFromEscape(), 1);
}

// The focus order is button, then field. A blank arrives as a text event and Enter as a key, and
// each presses the focused button once, hence 2. The same blank sent to the field is typed, and
// after Shift+Tab it presses the button again.
TEST_F(ViewInputTest, TabAndShiftTabMoveTheFocusSpaceAndEnterPressTheButtonEscapeStillGoesBack) {
  Key(kVkTab);
  Type(" ");
  Key(kVkReturn);
  EXPECT_EQ(page.clicks.value(), 2) << "the first stop is the button";
  Key(kVkTab);
  Type("a b");
  EXPECT_EQ(page.field.text(), "a b") << "in the field a blank is typed";
  Key(kVkTab, kQuorvelModifierShift);
  Type(" ");
  EXPECT_EQ(page.clicks.value(), 3);
  EXPECT_EQ(page.field.text(), "a b");

  EXPECT_EQ(BackRequestsFromEscape(), 1);
}

// A negative delta scrolls down the list. Offsets add up: two steps down and one back leave one
// step, and a single pump without a duration must already show the final offset.
TEST_F(ViewInputTest, TheWheelScrollsTheListUnderThePointer) {
  const Offset list = tester.centerOf(find::byKey(toolkit::Key("list")));
  QuorvelViewEvent wheel = At(kQuorvelViewWheel, list);
  wheel.wheel_delta = -2 * kQuorvelWheelStep;  // two steps towards the user: down the list
  input.handle(wheel);
  tester.pump();
  EXPECT_DOUBLE_EQ(page.scroll.offset(), 2 * ViewInputRouter::kWheelStepPixels);
  wheel.wheel_delta = kQuorvelWheelStep;
  input.handle(wheel);
  tester.pump();
  EXPECT_DOUBLE_EQ(page.scroll.offset(), ViewInputRouter::kWheelStepPixels);

  // Outside the list the wheel moves nothing.
  QuorvelViewEvent outside = At(kQuorvelViewWheel, tester.centerOf(find::byKey(toolkit::Key("count"))));
  // Downwards, where the list still has room: if it reached the list, the offset would become two
  // steps.
  outside.wheel_delta = -kQuorvelWheelStep;
  input.handle(outside);
  tester.pump();
  EXPECT_DOUBLE_EQ(page.scroll.offset(), ViewInputRouter::kWheelStepPixels);
}

// The scale is the DPI over 96: at 144 it is 1.5, so (30, 40) becomes (20, 26.67). A DPI of 0 is
// treated as 96 and must not give a scale of zero to divide by.
TEST(ViewMetricsTest, LogicalPixelsArePhysicalOverTheScale) {
  struct Case {
    ViewMetrics metrics;
    Size size;
    Offset point;
  };
  const Case cases[] = {
      {{800, 600, 96}, {800, 600}, {30, 40}},
      {{1200, 900, 144}, {800, 600}, {20, 26.666666666666668}},
      {{1600, 1200, 192}, {800, 600}, {15, 20}},
      {{800, 600, 0}, {800, 600}, {30, 40}},  // an unreadable DPI counts as 100 %
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metrics.dpi);
    EXPECT_EQ(c.metrics.logicalSize(), c.size);
    EXPECT_DOUBLE_EQ(c.metrics.toLogical(30, 40).dx, c.point.dx);
    EXPECT_DOUBLE_EQ(c.metrics.toLogical(30, 40).dy, c.point.dy);
  }
}

}  // namespace
}  // namespace toolkit
