/*
 * Drives an editable field with taps, keys and typed text, then checks the controller's text and
 * selection and the rectangles that the field paints. The fixture tells the caret from the
 * selection by colour in the recorded canvas. A typical case mounts the field with show(), taps it
 * to give it focus, sends input and asks for the caret, which pumps a frame first. Glyphs and
 * lines measure 10 px, so a text offset becomes a pixel position by multiplying by ten.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/text_clipboard.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

// The two colours must differ, because painted() picks rectangles by exact colour and would
// otherwise mix caret and selection.
const Color kCaret(0xFFFF0000);
const Color kSelection(0x550000FF);

// A field of `width` at the top left; glyphs are 10 px wide, lines 10 px high.
class FieldTest : public ::testing::Test {
 protected:
  // The height is left to the field, so cases can check it. A `maxLines` of 0 sets no limit: the
  // multi-line case grows to three lines with it.
  void show(double width, int maxLines) {
    tester.pumpWidget(Align(Alignment::topLeft(),
                            SizedBox({width, std::nullopt,
                                      EditableText({.controller = &controller,
                                                    .style = TextStyle{.fontSize = 10},
                                                    .maxLines = maxLines,
                                                    .caretColor = kCaret,
                                                    .selectionColor = kSelection,
                                                    .key = Key("field")})})));
  }
  // Pumps before reading, so that pending changes are on the canvas. The pump adds no virtual
  // time, which the blink case relies on when it asks for the caret between a wait of one period
  // less 1 ms and the last 1 ms.
  std::vector<Rect> painted(Color color) {
    tester.pump();
    std::vector<Rect> out;
    for (const CanvasOp* op : tester.canvas().opsOf(CanvasOpKind::rect)) {
      if (op->paint.color == color) out.push_back(op->bounds);
    }
    return out;
  }
  std::vector<Rect> caret() { return painted(kCaret); }
  void key(LogicalKey k, bool shift = false) { tester.sendKey({k, "", shift}); }

  TextEditingController controller;  // outlives the tester, whose field listens to it
  WidgetTester tester;
};

TEST_F(FieldTest, CaretFollowsInsertAndDeleteAndSelectionCoversTheGlyphs) {
  controller.setText("hello");
  show(100, 1);
  EXPECT_TRUE(caret().empty()) << "no caret without focus";
  tester.tap(find::byKey(Key("field")));  // at x 50: the caret goes there, the end
  EXPECT_EQ(caret(), (std::vector<Rect>{{50, 0, 2, 10}}));
  tester.typeText("!");
  EXPECT_EQ(caret(), (std::vector<Rect>{{60, 0, 2, 10}}));
  // The caret goes from 6 to 4, between the second l and the o. Backspace removes that l and moves
  // the caret to 3; deleteForward then removes the o and leaves the caret at 3.
  key(LogicalKey::arrowLeft);
  key(LogicalKey::arrowLeft);
  key(LogicalKey::backspace);
  EXPECT_EQ(controller.text(), "helo!");
  EXPECT_EQ(caret(), (std::vector<Rect>{{30, 0, 2, 10}}));
  key(LogicalKey::deleteForward);
  EXPECT_EQ(controller.text(), "hel!");
  EXPECT_EQ(caret(), (std::vector<Rect>{{30, 0, 2, 10}}));

  // Shift keeps the anchor at 3 while the caret moves to 1, so two glyphs are covered: left 10,
  // width 20. Typing replaces them and ends at 1 + 2 = 3.
  key(LogicalKey::arrowLeft, true);
  key(LogicalKey::arrowLeft, true);
  EXPECT_EQ(painted(kSelection), (std::vector<Rect>{{10, 0, 20, 10}}));
  EXPECT_TRUE(caret().empty()) << "a selection hides the caret";
  tester.typeText("EL");
  EXPECT_EQ(controller.text(), "hEL!");
  EXPECT_TRUE(painted(kSelection).empty());
  EXPECT_EQ(caret(), (std::vector<Rect>{{30, 0, 2, 10}}));

  tester.tapAt({12, 5});
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(1)) << "a tap puts the caret at the nearest gap";
}

TEST_F(FieldTest, CaretBlinksOnVirtualTimeAndAnEditShowsItAgain) {
  show(100, 1);
  tester.tap(find::byKey(Key("field")));
  ASSERT_EQ(caret().size(), 1u);
  tester.pump(kCaretBlinkInterval);
  EXPECT_TRUE(caret().empty());
  tester.pump(kCaretBlinkInterval);
  EXPECT_EQ(caret().size(), 1u);
  // Hides the caret first, so that typing has to show it and also start a new period.
  tester.pump(kCaretBlinkInterval);
  tester.typeText("a");
  EXPECT_EQ(caret().size(), 1u) << "typing shows the caret at once";
  tester.pump(kCaretBlinkInterval - milliseconds(1));
  EXPECT_EQ(caret().size(), 1u) << "and for a full period";
  tester.pump(milliseconds(1));
  EXPECT_TRUE(caret().empty());

  tester.binding().focusManager().unfocus(tester.binding().focusManager().primaryFocus());
  // The caret was hidden just before, so three more toggles of a blink that still ran would leave
  // it shown.
  tester.pump(kCaretBlinkInterval * 3);
  EXPECT_TRUE(caret().empty());
  EXPECT_EQ(tester.loop().pendingTasks(), 0u) << "an unfocused field keeps no blink timer";
}

TEST_F(FieldTest, LongSingleLineScrollsToKeepTheCaretInView) {
  show(100, 1);
  tester.tap(find::byKey(Key("field")));
  tester.typeText("abcdefghijklmno");  // 150 px of text in a 100 px field
  // The caret spans 150 to 152 in the text, and its 2 px width has to fit as well. The text
  // therefore scrolls by 152 - 100 = 52, and the caret is painted at 150 - 52 = 98.
  EXPECT_EQ(caret(), (std::vector<Rect>{{98, 0, 2, 10}}));
  auto* state = &tester.state<EditableTextState>(find::byKey(Key("field")));
  EXPECT_EQ(state->renderEditable()->scrollOffset(), (Offset{52, 0}));
  key(LogicalKey::home);
  EXPECT_EQ(caret(), (std::vector<Rect>{{0, 0, 2, 10}}));
  EXPECT_EQ(state->renderEditable()->scrollOffset(), (Offset{0, 0}));
  EXPECT_EQ(tester.sizeOf(find::byKey(Key("field"))), (Size{100, 10}));
}

TEST_F(FieldTest, MultiLineCaretMovesBetweenWrappedAndBrokenLines) {
  controller.setText("abcdefgh");  // "abcde" | "fgh" in a 50 px field
  show(50, 0);
  tester.tap(find::byKey(Key("field")));
  key(LogicalKey::end, false);
  EXPECT_EQ(caret(), (std::vector<Rect>{{30, 10, 2, 10}}));
  key(LogicalKey::enter);
  tester.typeText("x");
  EXPECT_EQ(controller.text(), "abcdefgh\nx");
  EXPECT_EQ(caret(), (std::vector<Rect>{{10, 20, 2, 10}}));
  EXPECT_EQ(tester.sizeOf(find::byKey(Key("field"))), (Size{50, 30}));

  // The lines hold offsets 0 to 5, 5 to 8 and, after the break, 9 to 10. Offset 5 sits at the wrap
  // and is drawn at the start of the second line. Up and down keep the x position, but up on the
  // first line goes to 0 and down on the last goes to the end. Each step starts where the one
  // before it stopped.
  struct Step {
    LogicalKey key;
    int caret;
    Rect rect;
  };
  for (const auto& s : std::vector<Step>{{LogicalKey::arrowUp, 6, {10, 10, 2, 10}},
                                         {LogicalKey::home, 5, {0, 10, 2, 10}},
                                         {LogicalKey::end, 8, {30, 10, 2, 10}},
                                         {LogicalKey::arrowUp, 3, {30, 0, 2, 10}},
                                         {LogicalKey::arrowUp, 0, {0, 0, 2, 10}},
                                         {LogicalKey::arrowDown, 5, {0, 10, 2, 10}},
                                         {LogicalKey::arrowDown, 9, {0, 20, 2, 10}},
                                         {LogicalKey::arrowDown, 10, {10, 20, 2, 10}}}) {
    key(s.key);
    EXPECT_EQ(controller.selection(), TextSelection::collapsed(s.caret)) << s.caret;
    EXPECT_EQ(caret(), std::vector<Rect>{s.rect}) << s.caret;
  }

  // The caret goes from 10 up to 6. On the second line that covers g and h, 20 px, plus 10 px for
  // the break.
  key(LogicalKey::arrowUp, true);
  EXPECT_EQ(painted(kSelection), (std::vector<Rect>{{10, 10, 30, 10}, {0, 20, 10, 10}}))
      << "from the line above to the caret, the line break a space wide";
}

TEST_F(FieldTest, LimitedLinesScrollUpToTheCaret) {
  controller.setText("aaaaabbbbbcccccdd");  // four lines of a 50 px field
  show(50, 2);
  EXPECT_EQ(tester.sizeOf(find::byKey(Key("field"))), (Size{50, 20}));
  tester.tap(find::byKey(Key("field")));
  key(LogicalKey::end, false);
  key(LogicalKey::end, false);
  // Offset 17 is on the fourth line, 30 px down and two glyphs in. A field 20 px high has to
  // scroll by 20 to show that line, so the caret is painted at y 10.
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(17));
  EXPECT_EQ(caret(), (std::vector<Rect>{{20, 10, 2, 10}})) << "the last line shows at the bottom";
}

}  // namespace
}  // namespace toolkit

namespace toolkit {
namespace {

TEST_F(FieldTest, CopyCutAndPasteGoThroughTheClipboard) {
  MemoryTextClipboard clipboard;
  // The current clipboard is shared state and this one is a local, so it has to be reset before
  // the case returns. EXPECT checks go on after a failure and so still reach the reset.
  TextClipboard::setCurrent(&clipboard);
  controller.setText("hello world");
  show(300, 1);
  tester.tap(find::byKey(Key("field")));
  key(LogicalKey::copy);
  EXPECT_EQ(clipboard.read(), "") << "nothing selected, nothing copied";
  // The tap at x 150 lands beyond the 110 px of text, so the caret starts at 11 and five steps
  // select "world".
  for (int i = 0; i < 5; ++i) key(LogicalKey::arrowLeft, true);
  key(LogicalKey::cut);
  EXPECT_EQ(clipboard.read(), "world");
  EXPECT_EQ(controller.text(), "hello ");
  key(LogicalKey::home);
  key(LogicalKey::paste);
  EXPECT_EQ(controller.text(), "worldhello ");
  EXPECT_EQ(caret(), (std::vector<Rect>{{50, 0, 2, 10}}));
  clipboard.write("two\r\nlines");
  key(LogicalKey::paste);
  EXPECT_EQ(controller.text(), "worldtwolineshello ") << "a single-line field drops line breaks";

  controller.setText("p4ss");
  // Autofocus lets this new field receive keys without a tap.
  tester.pumpWidget(EditableText({.controller = &controller, .obscureText = true, .autofocus = true}));
  clipboard.write("kept");
  tester.sendKey({LogicalKey::selectAll});
  tester.sendKey({LogicalKey::copy});
  // Cutting must leave the text too, since removing what was not copied would lose it.
  tester.sendKey({LogicalKey::cut});
  EXPECT_EQ(clipboard.read(), "kept") << "a hidden text is not copied";
  EXPECT_EQ(controller.text(), "p4ss");
  TextClipboard::setCurrent(nullptr);
}

}  // namespace
}  // namespace toolkit
