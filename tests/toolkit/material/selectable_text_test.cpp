// Selecting and copying read-only text with the mouse and the keyboard, as on a desktop.
#include <gtest/gtest.h>

#include "toolkit/material/material_app.h"
#include "toolkit/material/selectable_text.h"
#include "toolkit/material/theme.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/text_clipboard.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

// Every code point is 10 px wide and lines are 10 px high.
const TextStyle kStyle{.fontSize = 10};
// Columns used by the cases: "sub" is at 8 to 10, "quorvel" at 12 to 18, "?" at 28, "token" at 29
// to 33 and "x1" at 35 to 36.
const std::string kAddress = "https://sub.quorvel.test/abc?token=x1";
// These letters take two bytes each in UTF-8, so counting bytes instead of code points would cut
// at the wrong place. The second word covers code points 10 to 18.
const std::string kCyrillic = "\u0413\u0435\u0440\u043c\u0430\u043d\u0438\u044f, \u0424\u0440\u0430\u043d\u043a\u0444\u0443\u0440\u0442";

class SelectableTextTest : public ::testing::Test {
 protected:
  // The process-wide clipboard points at this fixture's member. The destructor's body runs before
  // members are destroyed, so the pointer is cleared while the clipboard still exists.
  SelectableTextTest() { TextClipboard::setCurrent(&clipboard); }
  ~SelectableTextTest() override { TextClipboard::setCurrent(nullptr); }

  // Texts one above the other at the page's top left, `width` wide.
  void show(std::vector<std::string> texts, double width = 400) {
    tester.pumpWidget(SizedBox::shrink());  // a fresh tree: the page is built once
    tester.pumpWidget(MaterialApp({.home = [texts, width](BuildContext&) {
      Widgets column;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        column.push_back(SizedBox({.width = width, .child = SelectableText(texts[i], false, kStyle, Key("text" + std::to_string(i)))}));
      }
      return Scaffold({.body = Align(Alignment::topLeft(), Column(column, {.mainAxisSize = MainAxisSize::min}))});
    }}));
    tester.pump(milliseconds(1000));  // no click of the text shown before counts towards a double click
  }
  Finder text(int i = 0) { return find::byKey(Key("text" + std::to_string(i))); }
  // The point over code point `column` of line `line` of text `i`: `side` 0 at its left edge,
  // 0.7 towards its right.
  Offset at(int column, int line = 0, double side = 0.2, int i = 0) {
    // Ten pixels per column and line, plus 5 to hit the middle of the line's height: at(8, 0, 0.1)
    // is 81 right and 5 down from the text's corner.
    return tester.rectOf(text(i)).topLeft() + Offset{(column + side) * 10, line * 10 + 5.0};
  }
  SelectableTextState& state(int i = 0) { return tester.state<SelectableTextState>(text(i)); }
  void control(LogicalKey key) {
    tester.sendKey({.key = key, .control = true});
    tester.pump();
  }
  // When the key copies nothing, this returns whatever the clipboard held before.
  std::string copied() {
    control(LogicalKey::copy);
    return clipboard.read();
  }
  // No virtual time passes between the taps, so they count as one double click.
  void doubleClickAt(Offset point) {
    tester.tapAt(point);
    tester.tapAt(point);
    tester.pump();
  }
  // Opens the context menu at `point` and picks `label`.
  void menu(Offset point, const std::string& label) {
    tester.secondaryTapAt(point);
    tester.pumpAndSettle();
    tester.tap(find::text(label));
    tester.pumpAndSettle();
  }

  MemoryTextClipboard clipboard;
  WidgetTester tester;
};

TEST_F(SelectableTextTest, ADragSelectsAndCtrlCCopiesExactlyTheSelectedCharacters) {
  // Offsets serve here as pairs of column and line, not pixels; they are cast back to int before
  // use.
  struct Case {
    const char* name;
    std::string text;
    double width;
    Offset from, to;  // {code point, line}; at twenty code points a line the address wraps after "quorvel."
    std::string selected;
  };
  const std::vector<Case> cases = {
      {"part of a row", kAddress, 400, {8, 0}, {19, 0}, "sub.quorvel"},
      {"backwards", kAddress, 400, {19, 0}, {8, 0}, "sub.quorvel"},
      {"a few pixels", kAddress, 400, {8, 0}, {9, 0}, "s"},
      {"multi-byte letters", kCyrillic, 400, {10, 0}, {19, 0}, "\u0424\u0440\u0430\u043d\u043a\u0444\u0443\u0440\u0442"},
      {"across a wrapped line", kAddress, 200, {15, 0}, {5, 1}, "rvel.test/"},
      {"past the end", kAddress, 400, {29, 0}, {60, 3}, "token=x1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    show({c.text}, c.width);
    // A side of 0.1 keeps both ends close to a column's left edge, so each one falls on the
    // boundary before that character.
    const Offset from = at(int(c.from.dx), int(c.from.dy), 0.1);
    // The drag takes a distance rather than an end point, hence the subtraction.
    tester.dragFrom(from, at(int(c.to.dx), int(c.to.dy), 0.1) - from);
    tester.pump();
    EXPECT_EQ(state().selectedText(), c.selected);
    EXPECT_EQ(copied(), c.selected) << "the clipboard holds exactly the selection";
  }
}

TEST_F(SelectableTextTest, ADoubleClickTakesTheWordUnderIt) {
  struct Case {
    std::string text;
    int column;
    double side;
    std::string word;
  };
  // The word is chosen by the character under the pointer, not by the nearest boundary: column 10
  // at 0.9 lies almost on the following dot, yet gives "sub". Punctuation is taken singly, a run
  // of blanks as a whole, and an underscore belongs to its word.
  const std::vector<Case> cases = {
      {kAddress, 9, 0.8, "sub"},
      {kAddress, 10, 0.9, "sub"},
      {kAddress, 5, 0.5, ":"},
      {kAddress, 36, 0.5, "x1"},
      {kAddress, 28, 0.2, "?"},
      {kCyrillic, 13, 0.5, "\u0424\u0440\u0430\u043d\u043a\u0444\u0443\u0440\u0442"},
      {"two  blanks", 4, 0.5, "  "},
      {"snake_case word", 2, 0.5, "snake_case"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.column));
    show({c.text});
    doubleClickAt(at(c.column, 0, c.side));
    EXPECT_EQ(copied(), c.word);
  }
  // Presses far apart in time are two single clicks.
  show({kAddress});
  tester.tapAt(at(9));
  // With 600 ms between them the presses no longer pair up, so the selection stays collapsed.
  tester.pump(milliseconds(600));
  tester.tapAt(at(9));
  tester.pump();
  EXPECT_TRUE(state().selection().isCollapsed());
}

TEST_F(SelectableTextTest, CtrlASelectsTheWholeTextOfTheFocusedOne) {
  show({kAddress, kCyrillic});
  control(LogicalKey::selectAll);
  EXPECT_EQ(copied(), "") << "nothing focused: the keys do nothing";
  // The click gives the second text the focus, which decides where the keys go.
  tester.tapAt(at(3, 0, 0.2, 1));
  control(LogicalKey::selectAll);
  EXPECT_EQ(copied(), kCyrillic);
  tester.tapAt(at(3, 0, 0.2, 0));
  EXPECT_TRUE(state(1).selection().isCollapsed()) << "the text that lost the focus lets its selection go";
  control(LogicalKey::selectAll);
  EXPECT_EQ(copied(), kAddress);
  // The clipboard holds text at this point, so a paste would have something to insert if the
  // widget accepted it.
  control(LogicalKey::paste);
  EXPECT_EQ(state().selectedText(), kAddress) << "the text cannot be changed";
}

TEST_F(SelectableTextTest, TheContextMenuCopiesAndSelectsAll) {
  show({kAddress});
  tester.secondaryTapAt(at(3));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.any(find::text("Copy")));
  ASSERT_TRUE(tester.any(find::text("Select all")));
  tester.tap(find::text("Copy"));
  tester.pumpAndSettle();
  EXPECT_EQ(clipboard.read(), "") << "Copy is offered but does nothing without a selection";
  // This point lies outside the open menu.
  tester.tapAt({790, 590});
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.any(find::text("Select all"))) << "a click outside closes the menu";

  const Offset from = at(8, 0, 0.1);
  tester.dragFrom(from, at(11, 0, 0.1) - from);
  // The right click lands on column 9, inside the selected columns 8 to 10.
  menu(at(9), "Copy");
  EXPECT_EQ(clipboard.read(), "sub");
  EXPECT_EQ(state().selectedText(), "sub") << "the right click keeps the selection";

  menu(at(9), "Select all");
  EXPECT_EQ(state().selectedText(), kAddress);
  menu(at(9), "Copy");
  EXPECT_EQ(clipboard.read(), kAddress);
}

TEST_F(SelectableTextTest, TheSelectionIsDrawnBehindItsCharacters) {
  show({kAddress});
  const Color selection = Theme::of(state().context()).colorScheme.primary.withOpacity(0.4);
  // Selection rectangles are recognised by their colour alone, and the canvas is read anew at each
  // call, so pump a frame first.
  auto selectionDrawn = [&] {
    std::vector<Rect> drawn;
    for (const CanvasOp* op : tester.canvas().opsOf(CanvasOpKind::rect)) {
      if (op->paint.color == selection) drawn.push_back(op->bounds);
    }
    return drawn;
  };
  const Offset from = at(8, 0, 0.1);
  tester.dragFrom(from, at(11, 0, 0.1) - from);
  tester.pump();
  const Rect box = tester.rectOf(text());
  // Three characters from column 8 give a box 8 * 10 = 80 from the left edge, 3 * 10 = 30 wide and
  // one line high.
  EXPECT_EQ(selectionDrawn(), (std::vector<Rect>{{box.left + 80, box.top, 30, 10}}));
  tester.tapAt(at(3));
  tester.pump();
  EXPECT_TRUE(selectionDrawn().empty()) << "a click elsewhere in the text takes the selection away";
}

}  // namespace
}  // namespace toolkit
