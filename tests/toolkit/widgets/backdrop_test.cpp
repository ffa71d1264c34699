// Sources paint beneath their backdrop's child: a glow lies under the cards beside it.
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/backdrop.h"

namespace toolkit {
namespace {

constexpr Color kCard{0xFF0000FF};
constexpr Color kGlow{0x8000FF00};

// No width is given, so the card takes what its parent's layout allows. Its painter records
// exactly one rect, which lets the tests count one operation per card.
WidgetRef card(double height) {
  return SizedBox({std::nullopt, height, CustomPaint({.painter = [](Canvas& canvas, Size size) {
                     canvas.drawRect(Rect::fromOffsetSize({}, size), Paint{.color = kCard});
                   }})});
}

// A circle of radius 60 around the middle of a 20 x 20 box: far beyond it.
WidgetRef glowingBox(Color color) {
  // The colour is captured by value, so a new colour reaches the painter only through a rebuild.
  // Layout sees just the 20 x 20 child; the circle's overhang moves no neighbour.
  return BackdropSource([color](Canvas& canvas, Size size) {
                          canvas.drawCircle({size.width / 2, size.height / 2}, 60, Paint{.color = color});
                        },
                        SizedBox::square(20), Key("source"));
}

// Keeps only rects and circles, so other recorded operations do not disturb counts and order. The
// pointers lead into the canvas's own list: fetch them again after each pump rather than reusing
// old ones.
std::vector<const CanvasOp*> drawn(const RecordingCanvas& canvas) {
  std::vector<const CanvasOp*> ops;
  for (const CanvasOp& op : canvas.ops())
    if (op.kind == CanvasOpKind::rect || op.kind == CanvasOpKind::circle) ops.push_back(&op);
  return ops;
}

TEST(Backdrop, ASourcePaintsBeneathEveryChildOfItsBackdropAtItsOwnPlace) {
  WidgetTester tester({400, 400});
  Color color = kGlow;
  StateSetter rebuild;
  tester.pumpWidget(StatefulBuilder([&](BuildContext&, const StateSetter& setState) -> WidgetRef {
    rebuild = setState;
    // The cards stretch to the full 200, while Center places the source's box (200 - 20) / 2 = 90
    // from the column's left edge.
    return Align(Alignment::topLeft(),
                 Padding(EdgeInsets::all(10),
                         Backdrop(SizedBox({200.0, std::nullopt,
                                            Column({card(50), Center(glowingBox(color)), card(50)},
                                                   {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .mainAxisSize = MainAxisSize::min})}))));
  }));
  const std::vector<const CanvasOp*> ops = drawn(tester.canvas());
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0]->kind, CanvasOpKind::circle) << "the glow first, the cards over it";
  EXPECT_EQ(ops[0]->paint.color, kGlow);
  // The source's box: x 10 + 90, y 10 + 50; its middle 10 further.
  EXPECT_EQ(ops[0]->bounds, (Rect{110 - 60, 70 - 60, 120, 120}));
  // Being painted early does not change where the source is laid out: it keeps its place between
  // the cards.
  EXPECT_EQ(tester.rectOf(find::byKey(Key("source"))), (Rect{100, 60, 20, 20}));

  // A new painter is painted at the next frame.
  rebuild([&] { color = Color(0x80FF0000); });
  tester.pump();
  const std::vector<const CanvasOp*> again = drawn(tester.canvas());
  // front() needs a non-empty list. Looking at the first operation also checks that the glow is
  // still painted before the cards.
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.front()->paint.color, Color(0x80FF0000));
}

// The order card, circle, card shows which backdrop took the source. Had the outer one taken it,
// the circle would come first, beneath the outer card as well.
TEST(Backdrop, ANestedBackdropTakesTheSourcesBelowIt) {
  WidgetTester tester({400, 400});
  tester.pumpWidget(Align(Alignment::topLeft(),
                          Backdrop(Column({card(30), Backdrop(Column({card(30), glowingBox(kGlow)},
                                                                     {.mainAxisSize = MainAxisSize::min}))},
                                          {.mainAxisSize = MainAxisSize::min}))));
  const std::vector<const CanvasOp*> ops = drawn(tester.canvas());
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0]->kind, CanvasOpKind::rect) << "the outer card";
  EXPECT_EQ(ops[1]->kind, CanvasOpKind::circle) << "beneath the inner backdrop's card only";
  EXPECT_EQ(ops[2]->kind, CanvasOpKind::rect);
}

}  // namespace
}  // namespace toolkit
