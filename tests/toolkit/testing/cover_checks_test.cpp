// The screen checks on floating buttons and modal barriers: the box rules on their own, then real
// trees of the toolkit's scaffold, buttons and dialogs.
#include "toolkit/testing/cover_checks.h"

#include <gtest/gtest.h>

#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/material_app.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/gesture_detector.h"

namespace toolkit {
namespace {

// The shared part must be more than a sliver in both directions: 0.3 wide by 10 tall counts as no
// overlap, and so does 1 wide by 0.4 tall. The smallest overlap expected to count here is the 3 by
// 3 box lying inside the other.
TEST(CoverChecks, BoxesOverlapOnlyByMoreThanASliver) {
  struct Case {
    Rect a, b;
    bool overlap;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, true},
      {{0, 0, 10, 10}, {10, 0, 10, 10}, false},    // side by side
      {{0, 0, 10, 10}, {9.7, 0, 10, 10}, false},   // a rounding's touch
      {{0, 0, 10, 10}, {9, 9.6, 10, 10}, false},   // a corner's sliver
      {{0, 0, 10, 10}, {2, 2, 3, 3}, true},        // inside
      {{0, 0, 10, 10}, {0, 20, 10, 10}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(boxesOverlap(c.a, c.b), c.overlap) << describeBox(c.a) << " and " << describeBox(c.b);
    EXPECT_EQ(boxesOverlap(c.b, c.a), c.overlap) << describeBox(c.b) << " and " << describeBox(c.a);
  }
}

// The button spans 300 to 356 across and 500 to 556 down. A control that shows something is judged
// by the boxes of what it shows: the tile reaches under the button either way, but passes while
// its text ends at 280 and fails once the text runs from 250 to 330. A blank control is judged by
// its share: the one at 310 lies wholly beneath, the one at 270 has 10 of its 40 width, a quarter,
// beneath and passes.
TEST(CoverChecks, AButtonCoversAControlWhereItHidesWhatTheControlShowsOrMostOfIt) {
  const Rect button{300, 500, 56, 56};
  struct Case {
    const char* what;
    ControlBoxes control;
    bool covered;
  };
  const Case cases[] = {
      {"an icon button under it", {"Delete", {310, 505, 40, 40}, {{{318, 513, 24, 24}, "the icon"}}}, true},
      {"an icon button beside it", {"Refresh", {256, 505, 40, 40}, {{{264, 513, 24, 24}, "the icon"}}}, false},
      {"a tile's empty corner", {"London", {150, 400, 200, 130}, {{{200, 420, 80, 20}, "the text"}}}, false},
      {"a tile's label", {"London", {150, 400, 200, 130}, {{{250, 505, 80, 20}, "the text"}}}, true},
      {"a blank control mostly under it", {"", {310, 505, 40, 40}, {}}, true},
      {"a blank control a little under it", {"", {270, 505, 40, 40}, {}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(coversControl(button, c.control), c.covered) << c.what;
}

class CoveredScreen : public ::testing::Test {
 protected:
  CoveredScreen() : tester({400, 300}) {}
  // A page with a floating button (16 from the corner: 328,228 56×56) over `body`. The scaffold
  // gives its button a band of its own, beneath the body: the button stands over the body here.
  void show(WidgetRef body) {
    // The body comes first in the stack, so the button is painted over it, and the expanding fit
    // makes it fill the window and reach the button's corner. The builder holds its own copy of
    // `body`, as it may run again after `show` has returned.
    tester.pumpWidget(MaterialApp({.home = [body](BuildContext&) {
      return Scaffold({.body = Stack({body, Positioned({.right = 16.0, .bottom = 16.0},
                                                       FloatingActionButton({.onPressed = [] {}, .icon = Icons::add, .tooltip = "Add"}))},
                                     {.fit = StackFit::expand})});
    }}));
    tester.pumpAndSettle();
  }
  std::vector<std::string> found() { return floatingButtonsOverControls(readScreen(*tester.binding().rootElement())); }
  WidgetTester tester;
};

TEST_F(CoveredScreen, AnIconButtonUnderTheFloatingButtonIsNamedWithWhatIsHidden) {
  // At the bottom right the 40 wide button starts at 360,260 and its 24 wide icon 8 further in, at
  // 368,268. The floating button ends at 384,284, so it hides a 16 by 16 part of the icon, which
  // is enough.
  show(Align(Alignment::bottomRight(), IconButton({.icon = Icons::deleteIcon, .onPressed = [] {}, .tooltip = "Delete"})));
  const std::vector<std::string> messages = found();
  ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
  EXPECT_EQ(messages[0],
            "the floating button \"Add\" at 328,228 56\u00D756 covers the control \"Delete\" at 360,260 40\u00D740: "
            "it hides the icon \"delete\" at 368,268 24\u00D724");
}

TEST_F(CoveredScreen, ControlsClearOfTheButtonOrOnlyUnderAnEmptyStretchPass) {
  // The tile does reach beneath the floating button, but its only text sits at its top left, so
  // the part that is hidden is blank.
  show(Column({Align(Alignment::topLeft(), IconButton({.icon = Icons::deleteIcon, .onPressed = [] {}, .tooltip = "Delete"})),
               Expanded(GestureDetector({.onTap = [] {}, .child = Align(Alignment::topLeft(), Text("A large tile"))}))}));
  EXPECT_EQ(found(), std::vector<std::string>{});
}

TEST_F(CoveredScreen, ATextOfATappableTileUnderTheButtonIsHidden) {
  // The padding lifts the text's lower edge from 300 to 260, into the floating button's span of
  // 228 to 284. With no tooltip given, the control is named by its text.
  show(GestureDetector(
      {.onTap = [] {}, .child = Padding(EdgeInsets::only(0, 0, 0, 40), Align(Alignment::bottomRight(), Text("Frankfurt")))}));
  const std::vector<std::string> messages = found();
  ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
  EXPECT_NE(messages[0].find("covers the control \"Frankfurt\""), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("it hides the text \"Frankfurt\""), std::string::npos) << messages[0];
}

TEST_F(CoveredScreen, AButtonUnderADialogsBarrierCoversNothing) {
  // The same body as in the test that expects a message, so the empty result is due to the
  // dialog's barrier above it.
  show(Align(Alignment::bottomRight(), IconButton({.icon = Icons::deleteIcon, .onPressed = [] {}, .tooltip = "Delete"})));
  unawaited(showDialog(tester.element(find::byTooltip("Delete")), [](BuildContext&) { return Text("Sure?"); }));
  tester.pumpAndSettle();
  EXPECT_EQ(found(), std::vector<std::string>{});
}

// A tab shell's look: the pages on a navigator of their own above a bottom bar.
class BarrierScreen : public ::testing::Test {
 protected:
  BarrierScreen() : tester({400, 300}) {
    tester.pumpWidget(MaterialApp({.home = [](BuildContext&) {
      return Column({Expanded(Navigator({.home = [](BuildContext&) { return Center(Text("Page")); }})),
                     SizedBox({.width = 400.0, .height = 50.0, .child = Text("Bottom bar")})});
    }}));
  }
  std::vector<std::string> found() {
    return barriersLeavingWindowUndimmed(readScreen(*tester.binding().rootElement()), {0, 0, 400, 300});
  }
  WidgetTester tester;
};

TEST_F(BarrierScreen, ADialogOnTheInnerNavigatorLeavesTheBottomBarUndimmed) {
  // The lookup starts at the page and finds the nearest navigator, the inner one, whose area is
  // the 250 left above the 50 high bar. The barrier fills just that area, hence the strip at 0,250
  // in the message.
  unawaited(Navigator::of(tester.element(find::text("Page")))
                .push(std::make_shared<DialogRoute>([](BuildContext&) -> WidgetRef { return Text("Sure?"); }, true,
                                                    Color(0x8A000000))));
  tester.pumpAndSettle();
  EXPECT_EQ(found(), std::vector<std::string>{"a modal barrier dims only 0,0 400\u00D7250 of the window 0,0 400\u00D7300: "
                                              "0,250 400\u00D750 stays undimmed"});
}

TEST_F(BarrierScreen, ADialogOnTheRootNavigatorDimsTheWholeWindow) {
  // Started from the same element as the inner dialog, but `showDialog` reaches the root
  // navigator, so the barrier covers the bar as well.
  unawaited(showDialog(tester.element(find::text("Page")), [](BuildContext&) { return Text("Sure?"); }));
  tester.pumpAndSettle();
  EXPECT_EQ(found(), std::vector<std::string>{});
}

}  // namespace
}  // namespace toolkit
