// Keyboard focus over material controls: the order Tab and Shift+Tab take, Enter and Space, the
// arrow keys in a segmented button, the ring that only keyboard use shows, and a dialog that
// keeps the keyboard to itself.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "toolkit/material/dialogs.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/material_app.h"
#include "toolkit/material/menus.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/text_field.h"
#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

// Shared by the tests below; they carry no modifiers, and a test that needs some builds its own
// event.
const KeyEvent kEnter{.key = LogicalKey::enter};
const KeyEvent kRight{.key = LogicalKey::arrowRight};
const KeyEvent kLeft{.key = LogicalKey::arrowLeft};

// One page for all the tests here, with controls of different kinds in a fixed order.
class Page : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};

// Holds what the controls change, so a test can tell that a key took effect by reading these
// fields.
class PageState : public State<Page> {
 public:
  // The order of the children is the order the Tab tests expect, so a control added or moved here
  // changes the number of Tab presses in nearly every test below.
  WidgetRef build(BuildContext&) override {
    return Column({FilledButton({.onPressed = [this] { setState([this] { ++firstPresses; }); },
                                 .child = Text("First"),
                                 .key = Key("first")}),
                   TextField({.controller = &field, .key = Key("field")}),
                   TextButton({.child = Text("Disabled"), .key = Key("disabled")}),
                   SwitchListTile({.value = switched,
                                   .onChanged = [this](bool v) { setState([this, v] { switched = v; }); },
                                   .title = Text("Switch row"),
                                   .key = Key("switch-row")}),
                   SegmentedButton<int>({.segments = {{1, Text("One")}, {2, Text("Two")}, {3, Text("Three")}},
                                         .selected = segment,
                                         .onSelectionChanged = [this](std::set<int> v) { setState([this, v] { segment = v; }); },
                                         .key = Key("segments")}),
                   OutlinedButton({.onPressed = [this] { openDialog(); }, .child = Text("Dialog"), .key = Key("dialog")}),
                   PopupMenuButton<std::string>({.itemBuilder = [] {
                                                   // Built anew at each call, as the menu asks for its
                                                   // entries through a builder.
                                                   return std::vector<MenuItem<std::string>>{{"a", Text("Apple")},
                                                                                             {"b", Text("Banana")}};
                                                 },
                                                 .onSelected = [this](std::string v) { setState([this, v] { chosen = v; }); },
                                                 .icon = Icons::sort,
                                                 .tooltip = "Sort",
                                                 .key = Key("menu")})});
  }
  // The future is dropped because no test needs the dialog's result; both buttons just pop it.
  // They use the dialog's own context, so the navigator is looked up from inside the dialog.
  void openDialog() {
    unawaited(showDialog(context(), [](BuildContext& c) -> WidgetRef {
      return AlertDialog({.title = Text("Question"),
                          .actions = {TextButton({.onPressed = [&c] { Navigator::of(c).pop(); },
                                                  .child = Text("Cancel"),
                                                  .key = Key("cancel")}),
                                      FilledButton({.onPressed = [&c] { Navigator::of(c).pop(); },
                                                    .child = Text("OK"),
                                                    .key = Key("ok")})}});
    }));
  }

  int firstPresses = 0;
  bool switched = false;
  std::string chosen;
  // Starts on the middle segment, so that there is one to move to on either side and Tab cannot
  // find the selected one simply by taking the first.
  std::set<int> segment{2};
  // The text field gets a pointer to this controller. Keeping it in the state rather than making
  // it in build() lets the text outlast a rebuild.
  TextEditingController field;
};

std::unique_ptr<StateBase> Page::createState() const { return std::make_unique<PageState>(); }

// GoogleTest makes a new fixture for each test, so every one starts with a fresh page and no key
// pressed yet.
class FocusTraversal : public ::testing::Test {
 protected:
  // The tester is a member with an initializer, so it is ready before this body runs even though
  // it is declared further down.
  FocusTraversal() {
    tester.pumpWidget(MaterialApp({.home = [](BuildContext&) { return Scaffold({.body = Page()}); }}));
  }
  // Finds the state in the tree at each call instead of keeping a pointer to it.
  PageState& page() { return tester.state<PageState>(find::byType<Page>()); }
  // Sends the key and then builds the frame, so the checks after it see the result. Tests that ask
  // whether a key was taken call dispatchKey directly, since this helper drops that answer.
  void key(const KeyEvent& event) {
    tester.sendKey(event);
    tester.pump();
  }
  // A stroked rounded rectangle in the primary colour just around the element's box.
  bool ringAround(const Finder& finder) {
    // The ring's edges may lie up to 6 px inside or outside the element's. For a box from (10, 10)
    // to (110, 50) the ring must enclose (16, 16) to (104, 44) and stay within (4, 4) to (116,
    // 56); a ring around a larger parent or a smaller child fails one side of that.
    const Rect box = tester.rectOf(finder);
    // Taken from the light theme, which the page must be using for the colours to match.
    const Color primary = ThemeData::light().colorScheme.primary;
    for (const CanvasOp* op : tester.canvas().opsOf(CanvasOpKind::rrect)) {
      if (op->paint.style != PaintStyle::stroke || !(op->paint.color == primary)) continue;
      const Rect inner = box.inflate(-6), outer = box.inflate(6);
      const Rect& b = op->bounds;
      if (b.left <= inner.left && b.top <= inner.top && b.right() >= inner.right() && b.bottom() >= inner.bottom() &&
          b.left >= outer.left && b.top >= outer.top && b.right() <= outer.right() && b.bottom() <= outer.bottom()) {
        return true;
      }
    }
    return false;
  }
  // Counts rings anywhere on the canvas with the same test of stroke and colour, but no test of
  // place. Together with ringAround() it shows that the expected ring is the only one.
  int rings() {
    int n = 0;
    const Color primary = ThemeData::light().colorScheme.primary;
    for (const CanvasOp* op : tester.canvas().opsOf(CanvasOpKind::rrect)) {
      if (op->paint.style == PaintStyle::stroke && op->paint.color == primary) ++n;
    }
    return n;
  }

  // The corner taps at (790, 590) below count on this size: the point is inside the window but
  // away from the controls.
  WidgetTester tester{{800, 600}};
};

TEST_F(FocusTraversal, TabVisitsTheEnabledControlsInOrderAndWrapsShiftTabGoesBack) {
  // The switch row is one stop (its switch is not a second one), the segments one stop at the
  // selected segment, the disabled button none.
  const std::vector<Finder> order{find::byKey(Key("first")),      find::byKey(Key("field")),
                                  find::byKey(Key("switch-row")), find::text("Two"),
                                  find::byKey(Key("dialog")),     find::byKey(Key("menu"))};
  // The second round begins with the focus on the last stop, so its first Tab proves the wrap to
  // the first control.
  for (int round = 0; round < 2; ++round) {
    for (const Finder& stop : order) {
      tester.pressTab();
      EXPECT_TRUE(tester.focusIsIn(stop)) << "round " << round << ": " << stop.description;
    }
  }
  // The rounds end on the last stop, index 5, so going back begins at 4. The last step has i = -1,
  // and (-1 + 6) % 6 gives 5 again: Shift+Tab on the first control wraps to the last. The casts
  // keep the sum signed, as size() alone would not.
  for (int i = int(order.size()) - 2; i >= -1; --i) {
    tester.pressTab(/*back=*/true);
    const Finder& stop = order[size_t((i + int(order.size())) % int(order.size()))];
    EXPECT_TRUE(tester.focusIsIn(stop)) << "back to " << stop.description;
  }
}

TEST_F(FocusTraversal, EnterAndSpacePressTheFocusedControlASpaceInAFieldIsTyped) {
  // The first Tab lands on the first button. Enter and Space then press it once each, which makes
  // two.
  tester.pressTab();
  key(kEnter);
  tester.typeText(" ");
  tester.pump();
  EXPECT_EQ(page().firstPresses, 2);

  tester.pressTab();
  tester.typeText("a b");
  EXPECT_EQ(page().field.text(), "a b");
  // Still two: the space typed into the field did not reach the button that had the focus before.
  EXPECT_EQ(page().firstPresses, 2);

  tester.pressTab();
  tester.typeText(" ");
  tester.pump();
  EXPECT_TRUE(page().switched) << "Space on the switch row switches";
  EXPECT_EQ(tester.isChecked(find::byKey(Key("switch-row"))), true);
}

TEST_F(FocusTraversal, TheArrowKeysMoveAlongTheSegmentsSpaceChoosesTabLeavesThem) {
  // Four stops: the first button, the field, the switch row and then the segments, entered at the
  // selected "Two".
  for (int i = 0; i < 4; ++i) tester.pressTab();
  ASSERT_TRUE(tester.focusIsIn(find::text("Two")));
  key(kRight);
  EXPECT_TRUE(tester.focusIsIn(find::text("Three")));
  // False means that nothing took the key. The focus stays on "Three", which is why two steps left
  // are needed to reach "One".
  EXPECT_FALSE(tester.binding().dispatchKey(kRight)) << "no segment right of the last";
  key(kLeft);
  key(kLeft);
  EXPECT_TRUE(tester.focusIsIn(find::text("One")));
  tester.typeText(" ");
  tester.pump();
  // The set is {1} and not {1, 2}, since this button allows a single selection.
  EXPECT_EQ(page().segment, std::set<int>{1});
  tester.pressTab();
  EXPECT_TRUE(tester.focusIsIn(find::byKey(Key("dialog"))));
  tester.pressTab(/*back=*/true);
  EXPECT_TRUE(tester.focusIsIn(find::text("One"))) << "Tab comes back to the segment last focused";
}

TEST_F(FocusTraversal, AMenuOpenedWithEnterTakesTheFocusAndGivesItBackWhenItCloses) {
  // With nothing focused yet, going backwards starts from the end, which is the menu button.
  tester.pressTab(/*back=*/true);
  ASSERT_TRUE(tester.focusIsIn(find::byKey(Key("menu"))));
  key(kEnter);
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.focusIsIn(find::text("Apple"))) << "the first entry";
  // Moves the focus from "Apple" to "Banana", so the "b" stored below shows that Enter chose the
  // focused entry and not just the first.
  key({.key = LogicalKey::arrowDown});
  EXPECT_TRUE(tester.focusIsIn(find::text("Banana")));
  key(kEnter);
  tester.pumpAndSettle();
  EXPECT_EQ(page().chosen, "b");
  EXPECT_FALSE(tester.any(find::text("Apple")));
  EXPECT_TRUE(tester.focusIsIn(find::byKey(Key("menu")))) << "back on the menu's button";
  EXPECT_TRUE(ringAround(find::byKey(Key("menu"))));

  // Opened with the mouse, the menu leaves the focus alone.
  tester.tap(find::byKey(Key("menu")));
  tester.pumpAndSettle();
  // The entry can still be clicked without having the focus, as the next tap shows.
  EXPECT_FALSE(tester.focusIsIn(find::text("Apple")));
  tester.tap(find::text("Apple"));
  tester.pumpAndSettle();
  EXPECT_EQ(page().chosen, "a");
}

TEST_F(FocusTraversal, TheRingShowsOnlyWhileTheKeyboardIsInUse) {
  tester.tap(find::byKey(Key("first")));
  tester.pump();
  EXPECT_EQ(page().firstPresses, 1);
  EXPECT_EQ(rings(), 0) << "a click shows no ring";

  // Tab after the click lands on the first control, not on the second, so the click did not count
  // as a stop.
  tester.pressTab();
  EXPECT_TRUE(ringAround(find::byKey(Key("first"))));
  // Exactly one ring, so the one found around the button is not joined by another elsewhere.
  EXPECT_EQ(rings(), 1);
  tester.pressTab();
  EXPECT_FALSE(ringAround(find::byKey(Key("first"))));
  EXPECT_EQ(rings(), 1) << "a field shows its focus by its border in the primary colour, not by a ring";
  tester.pressTab(/*back=*/true);
  ASSERT_TRUE(ringAround(find::byKey(Key("first"))));

  // A press of the pointer anywhere hides the ring; the focus stays for the next key.
  tester.tapAt({790, 590});
  tester.pump();
  EXPECT_EQ(rings(), 0);
  // Enter still reaches the button, making two presses with the click above, and being a key it
  // brings the ring back.
  key(kEnter);
  EXPECT_EQ(page().firstPresses, 2);
  EXPECT_TRUE(ringAround(find::byKey(Key("first"))));
}

TEST_F(FocusTraversal, ADialogKeepsTheKeyboardTheControlsBelowItTakeNoKeys) {
  // Backwards from the end: the menu button first, then the dialog button.
  tester.pressTab(/*back=*/true);
  tester.pressTab(/*back=*/true);
  ASSERT_TRUE(tester.focusIsIn(find::byKey(Key("dialog"))));
  key(kEnter);
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.any(find::text("Question")));

  // No button of the dialog has the focus yet. If Enter still reached the button underneath, a
  // second dialog would open, which is why the titles are counted rather than merely looked for.
  key(kEnter);
  tester.pumpAndSettle();
  EXPECT_EQ(tester.count(find::text("Question")), 1) << "Enter reaches no button below the dialog";
  tester.pressTab();
  EXPECT_TRUE(tester.focusIsIn(find::byKey(Key("cancel"))));
  tester.pressTab();
  EXPECT_TRUE(tester.focusIsIn(find::byKey(Key("ok"))));
  tester.pressTab();
  EXPECT_TRUE(tester.focusIsIn(find::byKey(Key("cancel")))) << "Tab wraps inside the dialog";
  // Pressed on "Cancel", where the wrap left the focus, so the dialog closes through its own
  // button.
  key(kEnter);
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.any(find::text("Question")));
  EXPECT_TRUE(tester.focusIsIn(find::byKey(Key("dialog")))) << "the focus goes back to the button that opened it";
}

TEST_F(FocusTraversal, EscapeAndTheEditingShortcutsStillGoWhereTheyWent) {
  tester.pressTab();
  // False means that the key was left unhandled although a button had the focus.
  EXPECT_FALSE(tester.binding().dispatchKey({.key = LogicalKey::escape})) << "left to the back request";
  tester.pressTab();
  tester.typeText("text");
  // Selects "text", so typing "new" replaces it; had the shortcut not worked, the field would hold
  // both words.
  EXPECT_TRUE(tester.binding().dispatchKey({.key = LogicalKey::selectAll, .control = true}));
  tester.typeText("new");
  EXPECT_EQ(page().field.text(), "new");
  // Asked again with the focus in the field, which must not keep the key either.
  EXPECT_FALSE(tester.binding().dispatchKey({.key = LogicalKey::escape}));
}

}  // namespace
}  // namespace toolkit
