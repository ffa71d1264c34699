/*
 * Checks that a frame repaints only the parts of the surface that changed. PartialFrames installs
 * itself as the binding's presenter, stores the damage of each frame and replays the painting into
 * a recording canvas. Cases pump a first, whole frame, change something, pump again and then
 * inspect the damaged areas and the calls drawn in them. The presenter runs inside the pump, so
 * its results describe the latest frame as soon as the pump returns.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/testing/scrolling_names_page.h"
#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;
using testing_page::ScrollingNamesPage;

constexpr Size kSurface{450, 700};

// Shared edges count as inside, so a rectangle is inside itself.
bool inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

// Takes the binding's frames as the software window does: paints all of a whole frame, else each
// changed area alone, and keeps what the last frame drew.
class PartialFrames {
 public:
  // The presenter keeps `this`, so the object must stay in place and be destroyed before the
  // binding. Declaring it after the tester in each case gives that order.
  explicit PartialFrames(WidgetsBinding& binding) : binding_(binding) {
    binding_.setFramePresenter([this](const FrameDamage& damage, const WidgetsBinding::FramePaint& paint) {
      last = damage;
      canvas.clear();
      if (damage.isWhole()) {
        canvas.setDrawnArea(std::nullopt);
        paint(canvas);
        return;
      }
      // The whole tree is painted once per area, and the canvas is cleared only once per frame. A
      // call that touches two areas can therefore be recorded twice, and a frame without areas
      // records nothing.
      for (const Rect& area : damage.areas()) {
        canvas.setDrawnArea(area);
        paint(canvas);
      }
    });
  }
  ~PartialFrames() { binding_.setFramePresenter(nullptr); }

  // Drawing calls of the last frame that reach a pixel (within the clip in force).
  int opsDrawn() const {
    int drawn = 0;
    for (const CanvasOp& op : canvas.ops()) {
      // Clips and layers only set up state for later calls, so they are not counted as drawing.
      const bool drawing = op.kind != CanvasOpKind::clipRect && op.kind != CanvasOpKind::clipRRect &&
                           op.kind != CanvasOpKind::saveLayer;
      // The half pixel of margin also counts a call whose bounds merely touch the edge of the
      // clip.
      if (drawing && op.bounds.inflate(0.5).overlaps(op.clip)) ++drawn;
    }
    return drawn;
  }

  FrameDamage last = FrameDamage::none();
  RecordingCanvas canvas;

 private:
  WidgetsBinding& binding_;
};

TEST(FrameDamage, AScrollingNameDrawsOnlyItsRoom) {
  WidgetTester tester(kSurface);
  PartialFrames frames(tester.binding());
  ScrollingNamesPage page;
  tester.pumpWidget(page.build());
  ASSERT_TRUE(frames.last.isWhole()) << "the first frame";
  // Kept as the yardstick for the partial frames below.
  const int wholeOps = frames.opsDrawn();
  ASSERT_GT(wholeOps, 40);

  const Rect room = ScrollingNamesPage::nameArea(kSurface.width);
  for (int step = 0; step < 6; ++step) {
    page.scrollName(3);
    tester.pump(milliseconds(16));
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_FALSE(frames.last.isWhole());
    ASSERT_EQ(frames.last.areas().size(), 1u);
    const Rect area = frames.last.areas().front();
    // The room gets 4 px of slack on each side, so the damage may be slightly larger than the
    // name's own area.
    EXPECT_TRUE(inside(area, room.inflate(4))) << area.left << "," << area.top << " " << area.width << "x" << area.height;
    // A lower bound too: a sliver of damage would leave part of the moved text stale.
    EXPECT_GT(area.width, room.width / 2);
    for (const std::string& text : frames.canvas.visibleTexts()) {
      EXPECT_NE(text.find("Франкфурт"), std::string::npos) << "drawn beside the name: " << text;
    }
    // Less than a quarter of the whole frame's calls: with 41 calls there, at most 10 are allowed
    // here.
    EXPECT_LT(frames.opsDrawn() * 4, wholeOps);
  }
}

TEST(FrameDamage, TwoAnimationsApartAreTwoAreasAndAFrameWithoutChangesDrawsNothing) {
  WidgetTester tester(kSurface);
  PartialFrames frames(tester.binding());
  ScrollingNamesPage page;
  tester.pumpWidget(page.build());
  tester.pump(milliseconds(16));
  // The frame before was whole, so a partial result shows that the presenter was called even
  // though nothing had changed.
  EXPECT_FALSE(frames.last.isWhole());
  EXPECT_TRUE(frames.last.areas().empty()) << "nothing changed";
  EXPECT_EQ(frames.opsDrawn(), 0);

  page.scrollName(5);
  page.turnRing();
  tester.pump(milliseconds(16));
  ASSERT_FALSE(frames.last.isWhole());
  ASSERT_EQ(frames.last.areas().size(), 2u);
  const Rect room = ScrollingNamesPage::nameArea(kSurface.width);
  // The order of the areas is not relied on; the one that overlaps the name's room is taken as the
  // name and the other as the ring.
  const Rect name = room.overlaps(frames.last.areas()[0]) ? frames.last.areas()[0] : frames.last.areas()[1];
  const Rect ring = room.overlaps(frames.last.areas()[0]) ? frames.last.areas()[1] : frames.last.areas()[0];
  EXPECT_TRUE(inside(name, room.inflate(4)));
  EXPECT_GT(ring.top, ScrollingNamesPage::kHeaderHeight + ScrollingNamesPage::kTiles * ScrollingNamesPage::kTileHeight - 8)
      << "the ring sits below the tiles";
  EXPECT_LT(ring.width, 60);
}

TEST(FrameDamage, FramesAreWholeWhenAnAreaCannotTellTheChange) {
  struct Case {
    const char* what;
    std::function<void(WidgetTester&, ScrollingNamesPage&)> change;
  };
  const std::vector<Case> cases{
      {"a change outside every boundary", [](WidgetTester&, ScrollingNamesPage& page) { page.retitle(); }},
      {"another surface size", [](WidgetTester& tester, ScrollingNamesPage&) { tester.setSurfaceSize({500, 700}); }},
  };
  // Each case gets its own tester and page, so no damage carries over from the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WidgetTester tester(kSurface);
    PartialFrames frames(tester.binding());
    ScrollingNamesPage page;
    tester.pumpWidget(page.build());
    tester.pump(milliseconds(16));
    ASSERT_FALSE(frames.last.isWhole());
    c.change(tester, page);
    // Scrolling a name alone gives a partial frame. Doing it in the same frame as the other change
    // shows that the whole-frame demand wins.
    page.scrollName(2);
    tester.pump(milliseconds(16));
    EXPECT_TRUE(frames.last.isWhole());
    page.scrollName(2);
    tester.pump(milliseconds(16));
    EXPECT_FALSE(frames.last.isWhole()) << "the frame after is partial again";
  }
}

TEST(FrameDamage, AMovedBoxDamagesWhereItWasAndWhereItIs) {
  WidgetTester tester(kSurface);
  PartialFrames frames(tester.binding());
  double top = 10;
  StateSetter move;
  Paint fill;
  fill.color = Color(0xFF2060C0);
  tester.pumpWidget(Column(
      {RepaintBoundary(SizedBox({.height = 300,
                                 .child = StatefulBuilder([&](BuildContext&, const StateSetter& setState) -> WidgetRef {
                                   // The setter is copied out of the build so that the case can
                                   // change `top` later and have only this builder run again.
                                   move = setState;
                                   return Padding(EdgeInsets{20, top, 0, 0},
                                                  Align(Alignment::topLeft(), SizedBox::square(30, ColoredBox(fill.color))));
                                 })})),
       RepaintBoundary(SizedBox({.height = 100, .child = ColoredBox(Color(0xFF30A050))}))},
      {.crossAxisAlignment = CrossAxisAlignment::stretch}));
  // Gets the whole first frame out of the way, so that the next pump can be partial.
  tester.pump();
  move([&] { top = 200; });
  tester.pump();
  ASSERT_FALSE(frames.last.isWhole());
  ASSERT_FALSE(frames.last.areas().empty());
  // One single area has to contain the rectangle; two areas that cover it together do not count.
  auto covered = [&](const Rect& r) {
    for (const Rect& area : frames.last.areas()) {
      if (inside(r, area)) return true;
    }
    return false;
  };
  EXPECT_TRUE(covered({20, 10, 30, 30})) << "where it was";
  EXPECT_TRUE(covered({20, 200, 30, 30})) << "where it is";
  // The second boundary starts at y 300, so the limit leaves 3 px of slack.
  for (const Rect& area : frames.last.areas()) EXPECT_LE(area.bottom(), 303) << "the box below did not change";
}

TEST(FrameDamage, AChangeInsideALargeBoundaryDamagesOnlyTheCallsThatChanged) {
  WidgetTester tester(kSurface);
  PartialFrames frames(tester.binding());
  int lit = 2;
  StateSetter light;
  tester.pumpWidget(RepaintBoundary(StatefulBuilder([&](BuildContext&, const StateSetter& setState) -> WidgetRef {
    light = setState;
    Widgets rows;
    for (int i = 0; i < 10; ++i) {
      // Each row is 50 px high, so row 2 covers y 100 to 150 and row 7 covers 350 to 400. The
      // other eight are rebuilt with the same colour and must cause no damage.
      rows.push_back(SizedBox({.height = 50, .child = ColoredBox(Color(i == lit ? 0xFFFFC000 : 0xFF203040))}));
    }
    return Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch});
  })));
  tester.pump();
  light([&] { lit = 7; });
  tester.pump();
  ASSERT_FALSE(frames.last.isWhole());
  ASSERT_EQ(frames.last.areas().size(), 2u) << "the row lit before and the row lit now";
  for (const Rect& area : frames.last.areas()) {
    // Below 60 px an area can hold one row with some slack but not two, which rules out merged
    // areas.
    EXPECT_LT(area.height, 60);
    EXPECT_TRUE(inside({0, 100, kSurface.width, 50}, area) || inside({0, 350, kSurface.width, 50}, area));
  }
}

}  // namespace
}  // namespace toolkit
