/*
 * Lays out small widget trees in a simulated window and compares the resulting rectangles, drawn
 * texts and received taps with values worked out by hand. A tree goes in through pumpWidget, which
 * builds, lays out and paints it; keys then find the boxes, and the recording canvas tells what
 * was drawn. Expected rectangles are in window coordinates, so they include the offsets of the
 * parents around a box. A tester made without a size has a window of 800 x 600, and many of the
 * numbers below rest on that.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/recording_canvas.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {
namespace {

Key k(const char* s) { return Key(s); }

// A childless box of a wished size. The size is only a wish: the constraints of the parent win
// over it, as the first case below shows.
WidgetRef box(const char* key, double w, double h) { return SizedBox({w, h, nullptr, Key(key)}); }

struct BoxCase {
  const char* name;
  WidgetRef tree;
  Rect expected;
};

TEST(Layout, ConstrainedBoxesPaddingAndAlignment) {
  // The window hands its root tight constraints, so a bare box fills 800 x 600 whatever it asks
  // for; Center and Align loosen them. In the clamping case 200 x 10 becomes 120 x 60 and is
  // centred at (800 - 120) / 2 = 340 and (600 - 60) / 2 = 270. In the factor case the Align is 2 x
  // 40 = 80 wide and starts at 360, so its right half, where the box sits, starts at 400.
  std::vector<BoxCase> cases = {
      {"tight root forces size", box("b", 10, 10), {0, 0, 800, 600}},
      {"centre loosens", Center(box("b", 100, 50)), {350, 275, 100, 50}},
      {"padding then align", Padding(EdgeInsets::only(10, 20, 30, 40), Align(Alignment::bottomRight(), box("b", 100, 50))),
       {800 - 30 - 100, 600 - 40 - 50, 100, 50}},
      {"constrained box clamps", Center(ConstrainedBox({0, 120, 60, 80}, box("b", 200, 10))), {340, 270, 120, 60}},
      {"width factor shrink-wraps", Center(Align(Alignment::centerRight(), box("b", 40, 40), 2.0, 1.0)),
       {400 - 40 + 40, 280, 40, 40}},
  };
  for (auto& c : cases) {
    // A fresh tester for each case, so no element or layout of the case before is reused.
    WidgetTester tester;
    tester.pumpWidget(c.tree);
    EXPECT_EQ(tester.rectOf(find::byKey(k("b"))), c.expected) << c.name;
  }
}

TEST(Layout, FlexSharesFreeSpaceByFlexAfterFixedChildren) {
  WidgetTester tester;
  tester.pumpWidget(Center(SizedBox({600.0, 100.0,
                                     Row({box("a", 100, 20), Expanded(box("e1", 0, 10)), Spacer(2),
                                          Expanded(box("e2", 0, 30), 3)},
                                         {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 0})})));
  // 500 px left for 6 flex units.
  EXPECT_EQ(tester.rectOf(find::byKey(k("a"))), (Rect{100, 250, 100, 20}));
  // The flex factors are 1 for e1, 2 for the spacer and 3 for e2. One unit is 500 / 6, about 83.3
  // px, so e2 starts three units after the fixed box, at 100 + 100 + 250 = 450, and is 250 wide.
  // The asked width of 0 plays no part for an Expanded child.
  EXPECT_EQ(tester.rectOf(find::byKey(k("e1"))).width, 500.0 / 6);
  EXPECT_DOUBLE_EQ(tester.rectOf(find::byKey(k("e2"))).left, 100 + 100 + 500.0 / 6 * 3);
  EXPECT_DOUBLE_EQ(tester.rectOf(find::byKey(k("e2"))).width, 250);

  tester.pumpWidget(Column({box("x", 50, 50), box("y", 50, 50)},
                           {.mainAxisAlignment = MainAxisAlignment::spaceBetween,
                            .crossAxisAlignment = CrossAxisAlignment::end}));
  // The column fills the window: the end of the cross axis puts both boxes at 800 - 50 = 750, and
  // spaceBetween pushes the second one down to 600 - 50 = 550.
  EXPECT_EQ(tester.rectOf(find::byKey(k("x"))), (Rect{750, 0, 50, 50}));
  EXPECT_EQ(tester.rectOf(find::byKey(k("y"))), (Rect{750, 550, 50, 50}));
}

TEST(Layout, WrapStartsNewRunsWithSpacing) {
  WidgetTester tester;
  tester.pumpWidget(Align(Alignment::topLeft(),
                          SizedBox({250.0, std::nullopt,
                                    Wrap({box("a", 100, 30), box("b", 100, 20), box("c", 100, 40)},
                                         {.spacing = 10, .runSpacing = 5})})));
  // Two boxes and a gap take 210 of the 250 px; a third would need 320, so c opens a new run. That
  // run starts below the tallest box of the first one, at 30 + 5 = 35, not below its neighbour of
  // 20.
  EXPECT_EQ(tester.rectOf(find::byKey(k("a"))), (Rect{0, 0, 100, 30}));
  EXPECT_EQ(tester.rectOf(find::byKey(k("b"))), (Rect{110, 0, 100, 20}));
  EXPECT_EQ(tester.rectOf(find::byKey(k("c"))), (Rect{0, 35, 100, 40}));
}

TEST(Layout, FittedBoxOnlyScalesDown) {
  WidgetTester tester;
  tester.pumpWidget(Center(SizedBox({100.0, 100.0, FittedBox(box("big", 400, 200), BoxFit::scaleDown)})));
  // The rectangle is measured after the scaling. 400 x 200 shrinks by 0.25 to 100 x 50, which is
  // centred in the square at (350, 250), hence a top of 250 + 25. The small box below keeps its 20
  // x 10, because scaleDown does not enlarge.
  Rect big = tester.rectOf(find::byKey(k("big")));
  EXPECT_DOUBLE_EQ(big.left, 350);
  EXPECT_DOUBLE_EQ(big.top, 275);
  tester.pumpWidget(Center(SizedBox({100.0, 100.0, FittedBox(box("small", 20, 10), BoxFit::scaleDown)})));
  EXPECT_EQ(tester.rectOf(find::byKey(k("small"))), (Rect{390, 295, 20, 10}));
}

TEST(Layout, FittedBoxClipsOnlyAnOverflowingChildAndDrawsAFittingOneAsItIs) {
  struct Case {
    const char* name;
    double width;  // of the text in its own size
    BoxFit fit;
    bool clipped;
    double drawnWidth;
  };
  // The frame is 100 x 20 and the content 10 high. Scaling down 200 px takes a factor of 0.5 and
  // ends at exactly 100, so nothing sticks out. Cover takes the larger of 100 / 200 and 20 / 10,
  // so the content is drawn 400 wide and has to be clipped.
  for (const Case& c : {Case{"fits", 50, BoxFit::scaleDown, false, 50}, Case{"scaled down", 200, BoxFit::scaleDown, false, 100},
                        Case{"covered", 200, BoxFit::cover, true, 400}}) {
    SCOPED_TRACE(c.name);
    WidgetTester tester;
    tester.pumpWidget(Center(SizedBox({100.0, 20.0, FittedBox(ColoredBox(Color(0xFF102030), box("label", c.width, 10)), c.fit)})));
    int clips = 0;
    std::optional<Rect> drawn;
    for (const CanvasOp& op : tester.canvas().ops()) {
      if (op.kind == CanvasOpKind::clipRect) ++clips;
      // The colour picks out the rectangle of the ColoredBox among all canvas calls; its bounds
      // are those after scaling.
      if (op.kind == CanvasOpKind::rect && op.paint.color == Color(0xFF102030)) drawn = op.bounds;
    }
    EXPECT_EQ(clips > 0, c.clipped);
    ASSERT_TRUE(drawn);
    EXPECT_DOUBLE_EQ(drawn->width, c.drawnWidth);
  }
}

TEST(Layout, MaxCrossAxisExtentGridCells) {
  struct Case {
    double width;
    int columns;
    double cell;
  };
  // Cells at most 260 wide, 10 px gaps, 16 px side padding.
  for (Case c : {Case{800, 3, (768 - 20) / 3.0}, Case{560, 2, (528 - 10) / 2.0}, Case{300, 1, 268},
                 Case{1200, 5, (1168 - 40) / 5.0}}) {
    WidgetTester tester({c.width, 900});
    // The expected column counts follow from dividing the inner width by cell plus gap and
    // rounding up: 768 / 270 gives 3, 528 / 270 gives 2 and 1168 / 270 gives 5. 268 / 270 gives 1,
    // so that single cell takes the whole 268 px, more than 260.
    MaxCrossAxisExtentGrid grid{.maxCrossAxisExtent = 260, .mainAxisExtent = 200, .mainAxisSpacing = 10,
                                .crossAxisSpacing = 10};
    tester.pumpWidget(GridView(grid, 12, [](BuildContext&, int i) { return SizedBox({.key = Key("cell" + std::to_string(i))}); },
                               {.padding = EdgeInsets::only(16, 12, 16, 110)}));
    Rect first = tester.rectOf(find::byKey(Key("cell0")));
    EXPECT_DOUBLE_EQ(first.width, c.cell) << c.width;
    EXPECT_EQ(first.height, 200);
    EXPECT_EQ(first.topLeft(), (Offset{16, 12}));
    // The cell whose index equals the column count is the first one of the second row, so it is
    // back at the left padding, one cell height and one gap lower.
    Rect nextRow = tester.rectOf(find::byKey(Key("cell" + std::to_string(c.columns))));
    EXPECT_EQ(nextRow.top, 12 + 210) << c.width;
    EXPECT_EQ(nextRow.left, 16);
    if (c.columns > 1) {
      EXPECT_DOUBLE_EQ(tester.rectOf(find::byKey(Key("cell1"))).left, 16 + c.cell + 10);
    }
  }
}

TEST(Layout, PartlyPositionedStackChildrenTakeTheRestFromTheAlignment) {
  struct Case {
    const char* name;
    PositionedOptions where;
    Alignment alignment;
    Rect expected;  // of a 50 x 40 box in a 400 x 300 stack
  };
  const Alignment c = Alignment::center(), br = Alignment::bottomRight(), tl = Alignment::topLeft();
  // Each axis is settled by itself. Two opposite edges give position and extent, one edge gives
  // the position, and an axis without edges is aligned: "left only" has x = 10 and y = (300 - 40)
  // / 2 = 130. With both edges a width is ignored: 400 - 10 - 10 = 380, not 100.
  std::vector<Case> cases = {
      {"left only", {.left = 10.0}, c, {10, 130, 50, 40}},
      {"top only", {.top = 20.0}, c, {175, 20, 50, 40}},
      {"right only", {.right = 10.0}, c, {340, 130, 50, 40}},
      {"bottom only", {.bottom = 5.0}, tl, {0, 255, 50, 40}},
      {"left and right give the width", {.left = 10.0, .right = 20.0}, c, {10, 130, 370, 40}},
      {"top and bottom give the height", {.top = 10.0, .bottom = 30.0}, br, {350, 10, 50, 260}},
      {"width alone, aligned", {.width = 100.0}, c, {150, 130, 100, 40}},
      {"height and right", {.right = 0.0, .height = 80.0}, c, {350, 110, 50, 80}},
      {"all four sides fill", {.left = 0.0, .top = 0.0, .right = 0.0, .bottom = 0.0}, c, {0, 0, 400, 300}},
      {"from the far edges with a size", {.right = 10.0, .bottom = 10.0, .width = 100.0, .height = 50.0}, tl,
       {290, 240, 100, 50}},
      {"opposite edges win over a width", {.left = 10.0, .right = 10.0, .width = 100.0}, tl, {10, 0, 380, 40}},
  };
  for (const auto& t : cases) {
    WidgetTester tester;
    tester.pumpWidget(Align(Alignment::topLeft(),
                            SizedBox({400.0, 300.0,
                                      Stack({Positioned(t.where, box("b", 50, 40))}, {.alignment = t.alignment})})));
    EXPECT_EQ(tester.rectOf(find::byKey(k("b"))), t.expected) << t.name;
  }
}

TEST(Text, WrapsAtSpacesAndEndsCutTextInAnEllipsis) {
  WidgetTester tester;  // every glyph is one em: 10 px at font size 10
  TextStyle s{.fontSize = 10};
  tester.pumpWidget(Align(Alignment::topLeft(), SizedBox({100.0, std::nullopt,
      Column({Text("hello world again", {.style = s, .key = Key("wrap")}),
              Text("hello world again", {.style = s, .maxLines = 1, .overflow = TextOverflow::ellipsis, .key = Key("one")}),
              Text("short", {.style = s, .maxLines = 1, .overflow = TextOverflow::ellipsis, .key = Key("short")})},
             {.crossAxisAlignment = CrossAxisAlignment::start})})));
  // Ten glyphs fit in 100 px and "hello world" has eleven, so every word gets its own line: 5
  // glyphs wide, 3 lines high. Cut to one line, nine glyphs and the ellipsis fill the 100 px
  // exactly.
  EXPECT_EQ(tester.sizeOf(find::byKey(Key("wrap"))), (Size{50, 30}));
  EXPECT_EQ(tester.sizeOf(find::byKey(Key("one"))), (Size{100, 10}));
  auto texts = tester.canvas().visibleTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "hello\nworld\nagain");
  EXPECT_EQ(texts[1], "hello wor\u2026");
  EXPECT_EQ(texts[2], "short");
}

TEST(HitTesting, TopmostStackChildTakesTheTapAndBarriersBlock) {
  WidgetTester tester;
  std::vector<std::string> taps;
  // The name is captured as a pointer, so it has to outlive the tree; string literals do.
  auto tapper = [&](const char* name, WidgetRef child) {
    return GestureDetector({.onTap = [&taps, name] { taps.push_back(name); }, .child = std::move(child)});
  };
  bool barrier = false;
  // Reads barrier at each call, so the same tree can be pumped again with or without the blocking
  // layer on top. An empty WidgetRef stands for no child.
  auto build = [&] {
    return Stack({Positioned::fill(tapper("below", ColoredBox(Color(0xFF0000FF)))),
                  Positioned({.left = 100.0, .top = 100.0, .width = 50.0, .height = 50.0},
                             tapper("above", DecoratedBox({.color = Color(0xFFFF0000)}, {}, Key("above")))),
                  Positioned({.left = 300.0, .top = 300.0, .width = 50.0, .height = 50.0},
                             IgnorePointer(DecoratedBox({.color = Color(0xFF00FF00)}, {}, Key("ghost")))),
                  barrier ? WidgetRef(Positioned::fill(AbsorbPointer(SizedBox()))) : WidgetRef()});
  };
  tester.pumpWidget(build());
  tester.tap(find::byKey(Key("above")));
  tester.tap(find::byKey(Key("ghost")));  // ignored: the tap falls through
  tester.tapAt({10, 10});
  EXPECT_EQ(taps, (std::vector<std::string>{"above", "below", "below"}));
  barrier = true;
  tester.pumpWidget(build());
  // The barrier lies over the whole stack and absorbs the tap, so neither the box nor the
  // background below it adds a fourth entry.
  tester.tap(find::byKey(Key("above")));
  EXPECT_EQ(taps.size(), 3u);
}

}  // namespace
}  // namespace toolkit

namespace toolkit {
namespace {

TEST(FractionallySizedBox, TheChildGetsItsShareAndIsPlacedByTheAlignment) {
  WidgetTester tester({300, 100});
  tester.pumpWidget(Align(Alignment::topLeft(),
                          SizedBox({300.0, 90.0, FractionallySizedBox(SizedBox({std::nullopt, std::nullopt, nullptr, Key("share")}),
                                                                       1.0 / 3, 0.5, Alignment::bottomRight())})));
  // A third of 300 and half of 90 give 100 x 45; the bottom right corner then puts it at 300 - 100
  // = 200 and 90 - 45 = 45.
  EXPECT_EQ(tester.rectOf(find::byKey(Key("share"))), (Rect{200, 45, 100, 45}));
}

}  // namespace
}  // namespace toolkit
