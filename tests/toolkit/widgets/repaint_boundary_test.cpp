/*
 * Checks that a repaint boundary saves painting without changing the picture. Painters count their
 * calls and the boundary counts its recordings, while the recording canvas shows what reached the
 * window in the latest frame. A test changes something inside or beside a boundary, pumps, and
 * compares the counters with the picture: a boundary with unchanged content is played back from
 * its recording, and a changed one is recorded anew.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/implicit_animations.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

// A box that counts how often it was painted and draws one rectangle in its colour.
WidgetRef countingBox(int* paints, Color color, double height = 40) {
  // The width is left open, so it comes from the parent; in a loose one it becomes 0. The painter
  // writes through the pointer, so the counter has to outlive the tree.
  return SizedBox({std::nullopt, height, CustomPaint({.painter = [paints, color](Canvas& canvas, Size size) {
                     ++*paints;
                     Paint fill;
                     fill.color = color;
                     canvas.drawRect(Rect::fromOffsetSize({}, size), fill);
                   }})});
}

// Keeps the order of drawing. The colour is what tells the boxes apart, so each counting box in a
// test needs its own.
std::vector<Rect> rectsOf(const RecordingCanvas& canvas, Color color) {
  std::vector<Rect> out;
  for (const CanvasOp* op : canvas.opsOf(CanvasOpKind::rect)) {
    if (op->paint.color == color) out.push_back(op->bounds);
  }
  return out;
}

RenderRepaintBoundary& boundaryOf(WidgetTester& tester, const Key& key) {
  // The key has to sit on the RepaintBoundary itself, since the result of the cast is dereferenced
  // straight away.
  return *dynamic_cast<RenderRepaintBoundary*>(tester.element(find::byKey(key)).renderObject());
}

TEST(RepaintBoundary, AnAnimationBesideItDoesNotRepaintItsSubtree) {
  WidgetTester tester;
  int pagePaints = 0;
  int barPaints = 0;
  bool right = false;
  StateSetter rebuild;
  tester.pumpWidget(StatefulBuilder([&](BuildContext&, const StateSetter& setState) -> WidgetRef {
    // Hands the setter out of the build, so the test can start a rebuild from outside the tree.
    rebuild = setState;
    return Column({RepaintBoundary(countingBox(&pagePaints, Color(0xFF0000FF), 300), Key("page")),
                   RepaintBoundary(AnimatedAlign(right ? Alignment::centerRight() : Alignment::centerLeft(),
                                                 milliseconds(220), countingBox(&barPaints, Color(0xFFFF0000), 20)),
                                   Key("bar"))},
                  {.crossAxisAlignment = CrossAxisAlignment::stretch});
  }));
  ASSERT_EQ(pagePaints, 1);
  ASSERT_EQ(rectsOf(tester.canvas(), Color(0xFF0000FF)).size(), 1u);
  const Key pageKey("page");

  rebuild([&] { right = true; });  // the whole tree rebuilds once, the page included
  tester.pump();
  // The rebuild makes a new painter for the page too, so the page may be painted once more in that
  // frame. The counts are therefore taken after it, and only the animation frames are measured
  // against them.
  const int pageAfterRebuild = pagePaints;
  const int recordings = boundaryOf(tester, pageKey).recordings();
  // Ten frames of 22 ms cover the 220 ms of the alignment animation.
  for (int i = 0; i < 10; ++i) tester.pump(milliseconds(22));
  EXPECT_GT(barPaints, 5) << "the bar moves frame by frame";
  EXPECT_EQ(pagePaints, pageAfterRebuild) << "the page is played back, not painted";
  EXPECT_EQ(boundaryOf(tester, pageKey).recordings(), recordings);
  // Every frame still shows the page.
  EXPECT_EQ(rectsOf(tester.canvas(), Color(0xFF0000FF)), (std::vector<Rect>{{0, 0, 800, 300}}));
}

TEST(RepaintBoundary, ChangesInsideRepaintItAndShowAtOnce) {
  WidgetTester tester;
  int paints = 0;
  Color color(0xFF00FF00);
  double top = 0;
  std::function<void()> rebuild;
  tester.pumpWidget(StatefulBuilder([&](BuildContext&, const StateSetter& setState) -> WidgetRef {
    // The tests change the captured variables first and then call this, so the setter gets an
    // empty change and serves only to ask for a build.
    rebuild = [setState] { setState({}); };
    return RepaintBoundary(Padding(EdgeInsets{0, top, 0, 0}, Align(Alignment::topLeft(), countingBox(&paints, color))));
  }));
  ASSERT_EQ(paints, 1);
  // A frame without any change: the count stays, because the recording is played back.
  tester.pump();
  EXPECT_EQ(paints, 1) << "nothing changed";

  color = Color(0xFF00AA00);
  rebuild();
  tester.pump();
  EXPECT_EQ(paints, 2);
  EXPECT_EQ(rectsOf(tester.canvas(), Color(0xFF00AA00)).size(), 1u);

  top = 30;  // the box moves: a change of layout inside
  rebuild();
  tester.pump();
  EXPECT_EQ(rectsOf(tester.canvas(), Color(0xFF00AA00)), (std::vector<Rect>{{0, 30, 0, 40}}))
      << "a SizedBox without width in a loose Align is 0 wide";
}

TEST(RepaintBoundary, ScrollingInsideAndNestedBoundariesShowTheCurrentPicture) {
  ScrollController controller;  // outlives the tester, whose list listens to it
  WidgetTester tester({200, 100});
  int innerPaints = 0;
  int outerPaints = 0;
  Widgets rows;
  for (int i = 0; i < 10; ++i) {
    rows.push_back(SizedBox({std::nullopt, 50.0, Text("row " + std::to_string(i))}));
  }
  // The boxes of 20 and 10 px leave 70 of the 100 px to the list, enough for row 0 and part of row
  // 1. At offset 60 the list shows 60 to 130, which is rows 1 and 2. The counter innerPaints
  // belongs to the box at the bottom, in a boundary of its own, not to the list.
  tester.pumpWidget(
      RepaintBoundary(Column({countingBox(&outerPaints, Color(0xFF111111), 20),
                              Expanded(RepaintBoundary(ListView(rows, {.controller = &controller}), Key("inner"))),
                              RepaintBoundary(countingBox(&innerPaints, Color(0xFF222222), 10))}),
                      Key("outer")));
  ASSERT_EQ(tester.canvas().visibleTexts(), (std::vector<std::string>{"row 0", "row 1"}));
  controller.jumpTo(60);
  tester.pump();
  EXPECT_EQ(tester.canvas().visibleTexts(), (std::vector<std::string>{"row 1", "row 2"}));
  EXPECT_EQ(outerPaints, 1) << "a scroll inside the inner boundary repaints only it";
  EXPECT_EQ(innerPaints, 1);
  // The outer boundary was recorded once, yet the window shows the new rows. Its recording
  // therefore has to bring in the current picture of the inner boundary, not a copy of the old
  // one.
  EXPECT_EQ(boundaryOf(tester, Key("outer")).recordings(), 1);
}

TEST(RepaintBoundary, PaintsWhatItWouldPaintWithoutIt) {
  auto tree = [](bool bounded) -> WidgetRef {
    WidgetRef content =
        Padding(EdgeInsets::all(8),
                Column({Text("one"), Opacity(0.5, Text("two")), ClipRRect(BorderRadius::circular(4), Text("three"))}));
    return Center(bounded ? WidgetRef(RepaintBoundary(content)) : content);
  };
  std::vector<std::string> plain, bounded;
  std::vector<Rect> plainBounds, boundedBounds;
  {
    WidgetTester tester;
    tester.pumpWidget(tree(false));
    // The bounds of all calls are collected in order, so the comparison at the end also fails on
    // an extra or a lost call or on another order.
    for (const CanvasOp& op : tester.canvas().ops()) plainBounds.push_back(op.bounds);
    plain = tester.canvas().visibleTexts();
  }
  {
    WidgetTester tester;
    tester.pumpWidget(tree(true));
    // The first frame records the content. Only a second, unchanged one shows what playing back
    // draws.
    tester.pump();  // played back
    for (const CanvasOp& op : tester.canvas().ops()) boundedBounds.push_back(op.bounds);
    bounded = tester.canvas().visibleTexts();
  }
  EXPECT_EQ(plain, bounded);
  EXPECT_EQ(plainBounds, boundedBounds);
}

// The drawing back end keeps transforms in single precision: a boundary played through a
// translation of the canvas lands its text on other device pixels than the same boxes drawn without
// it (a label a pixel apart at scale 1.5). Played back, a boundary hands the canvas the coordinates
// its boxes painted with, and no translation of its own.
class ArgumentCanvas : public RecordingCanvas {
 public:
  // Notes the arguments as they were passed and then forwards the call, so the recording of the
  // base class goes on as usual. The two overrides below do the same.
  void translate(double dx, double dy) override {
    translations.push_back({dx, dy});
    RecordingCanvas::translate(dx, dy);
  }
  void drawText(const TextLayout& layout, Offset topLeft) override {
    textOrigins.push_back(topLeft);
    RecordingCanvas::drawText(layout, topLeft);
  }
  void drawPath(const Path& path, const Paint& paint) override {
    paths.push_back(path);
    RecordingCanvas::drawPath(path, paint);
  }
  std::vector<Offset> translations, textOrigins;
  std::vector<Path> paths;
};

TEST(RepaintBoundary, PlaysItsCallsAtTheCoordinatesItsBoxesPaintWith) {
  auto tree = [](bool bounded) -> WidgetRef {
    Path tick;
    tick.moveTo(1, 2).lineTo(5.5, 7).arcTo({0, 0, 4, 4}, 0, 1).close();
    WidgetRef content = Column({Text("label"), SizedBox({10.0, 10.0, CustomPaint({.painter = [tick](Canvas& canvas, Size) {
                                                                      canvas.drawPath(tick, Paint{});
                                                                    }})}),
                                Opacity(0.5, Text("faded"))});
    // Thirds have no exact binary value, so any detour through another sum or a narrower type
    // would show up in the exact comparisons below.
    return Padding(EdgeInsets{100.0 / 3, 467.0 / 3, 0, 0},
                   Align(Alignment::topLeft(), bounded ? WidgetRef(RepaintBoundary(content)) : content));
  };
  auto drawn = [&](bool bounded, int frames) {
    WidgetTester tester;
    tester.pumpWidget(tree(bounded));
    // pumpWidget has already drawn the first frame, so one less is pumped here.
    for (int i = 1; i < frames; ++i) tester.pump();
    ArgumentCanvas canvas;
    // Paints the finished tree once more, onto a canvas that keeps the raw arguments; the canvas
    // of the tester is left out of it.
    tester.binding().renderView()->paint(canvas, {});
    return canvas;
  };
  const ArgumentCanvas plain = drawn(false, 1);
  for (int frames : {1, 2}) {  // recorded, then played back
    const ArgumentCanvas bounded = drawn(true, frames);
    // The two texts are "label" and "faded". The count guards against two empty lists passing as
    // equal.
    ASSERT_EQ(bounded.textOrigins.size(), 2u);
    EXPECT_EQ(bounded.textOrigins, plain.textOrigins) << "frames " << frames;
    EXPECT_EQ(bounded.paths, plain.paths) << "frames " << frames;
    EXPECT_EQ(bounded.translations, plain.translations) << "frames " << frames;
  }
}

TEST(RepaintBoundary, AChildThatGoesAwayLeavesThePicture) {
  WidgetTester tester;
  bool shown = true;
  std::function<void()> rebuild;
  tester.pumpWidget(StatefulBuilder([&](BuildContext&, const StateSetter& setState) -> WidgetRef {
    rebuild = [setState] { setState({}); };
    return RepaintBoundary(Column({Text("stays"), shown ? WidgetRef(Text("goes")) : WidgetRef()}));
  }));
  ASSERT_EQ(tester.canvas().visibleTexts(), (std::vector<std::string>{"stays", "goes"}));
  shown = false;
  rebuild();
  tester.pump();
  // Removing a child has to make the old recording invalid, or playing it back would still show
  // the text.
  EXPECT_EQ(tester.canvas().visibleTexts(), (std::vector<std::string>{"stays"}));
}

}  // namespace
}  // namespace toolkit
