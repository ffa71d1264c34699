/*
 * Checks scrolling views: which children exist at an offset, how far a view can scroll, and how
 * drags, the wheel and controllers move it. Widgets with state report their creation and disposal,
 * so a test can tell built children from visible ones. A controller is attached by the first pump
 * of the view; after a jump, a frame has to be pumped before positions and children match the new
 * offset. Controllers and sets are declared before the tester that uses them, so that they are
 * destroyed after its tree. The last part counts layouts to see how much of the tree a scroll
 * touches.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

// A child that enters its index in a shared set while its state lives. The set is held by pointer
// and has to outlive the tree, since disposal still writes to it.
class Tile : public StatefulWidget {
 public:
  Tile(int index, std::set<int>& alive) : StatefulWidget(Key("tile" + std::to_string(index))), index(index), alive(&alive) {}
  std::unique_ptr<StateBase> createState() const override;
  int index;
  std::set<int>* alive;
};

class TileState : public State<Tile> {
 public:
  // Paired with dispose below: the set holds exactly the tiles that are mounted now, whether they
  // can be seen or not.
  void initState() override { widget().alive->insert(widget().index); }
  void dispose() override { widget().alive->erase(widget().index); }
  WidgetRef build(BuildContext&) override { return Text("tile " + std::to_string(widget().index)); }
};

// Defined only here because make_unique needs the complete TileState, which in turn needs Tile.
std::unique_ptr<StateBase> Tile::createState() const { return std::make_unique<TileState>(); }

struct PageWatch {
  std::vector<ScrollNotification> seen;
};

// The hero of 300 px and the top padding of 12 put the first grid row at 312, and each further row
// 200 + 10 px lower. The tests take their offsets from these two numbers.
WidgetRef heroAndGrid(int count, std::set<int>& alive, ScrollController& controller, PageWatch& watch) {
  MaxCrossAxisExtentGrid grid{.maxCrossAxisExtent = 260, .mainAxisExtent = 200, .mainAxisSpacing = 10,
                              .crossAxisSpacing = 10};
  return NotificationListener<ScrollNotification>(
      [&watch](const ScrollNotification& n) {
        watch.seen.push_back(n);
        return false;
      },
      CustomScrollView(
          {SliverToBoxAdapter(SizedBox({std::nullopt, 300.0, Text("hero")})),
           SliverPadding(EdgeInsets::only(16, 12, 16, 110),
                         SliverGrid(grid, {count, [&alive](BuildContext&, int i) { return Tile(i, alive); }}))},
          {.controller = &controller, .alwaysScrollable = true}));
}

// The page of heroAndGrid, shown in a window of 800 x 600.
class HeroAndGrid : public ::testing::Test {
 protected:
  void show(int count) { tester.pumpWidget(heroAndGrid(count, alive, controller, watch)); }

  // Members are destroyed from the last to the first. The tester comes last, so its tree goes
  // while the set, the controller and the log that the tree points to are still there.
  std::set<int> alive;
  ScrollController controller;
  PageWatch watch;
  WidgetTester tester{{800, 600}};
};

TEST_F(HeroAndGrid, GridBuildsOnlyVisibleCellsAndFollowsTheController) {
  show(1000);
  // 3 columns of 210 px rows starting at 312; the view (600 + 250 cache) reaches rows 0..2.
  EXPECT_EQ(alive, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_TRUE(controller.hasClients());
  double rows = 334;  // ceil(1000 / 3)
  // The last row has no gap below it, hence the - 10, and the bottom padding of 110 counts as
  // content. The 600 taken off is the view itself.
  EXPECT_DOUBLE_EQ(controller.position().maxScrollExtent(), 300 + 12 + rows * 210 - 10 + 110 - 600);

  controller.jumpTo(312 + 100 * 210);  // row 100 at the top
  tester.pump();
  // The top is now at 21312 and the cache reaches up to 21062. Row 98 ends at 312 + 98 * 210 + 200
  // = 21092 and so stays; row 97 ends at 20882 and goes.
  EXPECT_EQ(*alive.begin(), 3 * 98) << "rows within the cache margin above stay";
  // Below, the cache ends at 22162 and row 104 starts at 22152, so rows 98 to 104 can exist: 7
  // rows of 3.
  EXPECT_LE(alive.size(), 7u * 3);  // (250 + 600 + 250) / 210 rows, partly shown ones included
  EXPECT_EQ(tester.rectOf(find::text("tile 300")).top, 0);
  EXPECT_FALSE(tester.any(find::text("hero")));

  auto done = controller.animateTo(0, milliseconds(300));
  tester.pumpAndSettle();
  EXPECT_TRUE(done.isCompleted());
  EXPECT_EQ(controller.offset(), 0);
  EXPECT_TRUE(tester.any(find::text("hero")));
  EXPECT_EQ(alive.count(300), 0u);
}

TEST_F(HeroAndGrid, ABoxIsInsideTheScrollWindowsWhileAnyOfItShowsInEveryViewAroundIt) {
  show(1000);
  auto inside = [&](int tile) {
    // Tiles that are built ahead but not shown have to be found as well, which is why the finder
    // includes what is offstage.
    return insideScrollWindows(tester.element(find::byKey(Key("tile" + std::to_string(tile))).includingOffstage()));
  };
  // Rows of 200 px at 312, 522 (cut by the bottom edge) and 732 (built ahead, below the window).
  EXPECT_TRUE(inside(0));
  EXPECT_TRUE(inside(3));
  EXPECT_FALSE(inside(6));
  // Row 0 ends at 512, just above the new top of 520. It is still within the cache, so the tile
  // exists but lies outside the window.
  controller.jumpTo(520);
  tester.pump();
  EXPECT_FALSE(inside(0)) << "scrolled past the top";
  EXPECT_TRUE(inside(3));
  EXPECT_TRUE(inside(6));
}

// A box beyond the window of a sideways view, itself inside the window of the page.
TEST(Scrolling, ABoxBeyondTheWindowOfASidewaysViewIsOutsideTheScrollWindows) {
  ScrollController sideways;  // outlives the views that follow it
  WidgetTester tester({800, 600});
  tester.pumpWidget(SingleChildScrollView(
      SingleChildScrollView(Row({SizedBox({900.0, 20.0}), SizedBox({50.0, 20.0, Text("far", {.key = Key("far")})})}),
                            {.scrollDirection = Axis::horizontal, .controller = &sideways})));
  EXPECT_FALSE(insideScrollWindows(tester.element(find::byKey(Key("far")))));
  // The far box starts at 900, beyond the 800 px window. Scrolled by 150, the end of the 950 px
  // row, it starts at 750.
  sideways.jumpTo(150);
  tester.pump();
  EXPECT_TRUE(insideScrollWindows(tester.element(find::byKey(Key("far")))));
}

TEST_F(HeroAndGrid, DragScrollsAndNotificationsTellHowMuchIsLeft) {
  show(30);
  // With 30 tiles there are 10 rows: 300 + 12 + 2100 - 10 + 110 - 600 = 1912.
  double max = controller.position().maxScrollExtent();
  ASSERT_EQ(watch.seen.size(), 1u) << "the first layout tells the sizes";
  EXPECT_EQ(watch.seen[0].kind, ScrollNotificationKind::metrics);
  EXPECT_EQ(watch.seen[0].metrics.viewportDimension, 600);
  EXPECT_EQ(watch.seen[0].metrics.extentAfter(), max);
  tester.pump();
  EXPECT_EQ(watch.seen.size(), 1u) << "an unchanged layout tells nothing";
  // Drops the message of the first layout, so that the first entry seen below comes from the drag.
  watch.seen.clear();
  // Dragging up by 250 moves the content up and the offset forward by the same amount.
  tester.drag(find::text("hero"), {0, -250});
  tester.pump();
  EXPECT_DOUBLE_EQ(controller.offset(), 250);
  ASSERT_FALSE(watch.seen.empty());
  EXPECT_EQ(watch.seen.front().kind, ScrollNotificationKind::start);
  EXPECT_EQ(watch.seen.back().kind, ScrollNotificationKind::end);
  EXPECT_DOUBLE_EQ(watch.seen.back().metrics.extentAfter(), max - 250);

  // Tile 3 is at 522 - 250 = 272 by now, so the wheel lands within the window. The huge step has
  // to stop at the maximum.
  tester.scrollWheel(find::text("tile 3"), {0, 100000});
  tester.pump();
  EXPECT_DOUBLE_EQ(controller.offset(), max) << "clamped at the end";
  EXPECT_TRUE(tester.any(find::text("tile 29")));
}

TEST(Scrolling, ShortListStillScrollsOnlyWhenAlwaysScrollable) {
  ScrollController controller;
  WidgetTester tester;
  // The one line of text is shorter than the view and alwaysScrollable is not set, so there is
  // nothing to scroll and the drag leaves the offset at 0.
  tester.pumpWidget(ListView({Text("only")}, {.controller = &controller}));
  tester.drag(find::text("only"), {0, -100});
  tester.pump();
  EXPECT_EQ(controller.offset(), 0);
  EXPECT_EQ(controller.position().maxScrollExtent(), 0);
}

TEST(Scrolling, FillRemainingTakesTheRestOfTheViewOrItsOwnExtentWhenThatIsMore) {
  struct Case {
    const char* name;
    double hero, padding, content;
    double height, maxScroll;
  };
  // A 600 px view: 200 px hero, then 40 px padding above the filling sliver.
  const Case cases[] = {
      {"short content fills the rest", 200, 40, 100, 360, 0},
      {"tall content scrolls", 200, 40, 500, 500, 140},
      {"hero taller than the view", 700, 40, 100, 100, 240},
  };
  for (const Case& c : cases) {
    ScrollController controller;
    WidgetTester tester({400, 600});
    tester.pumpWidget(CustomScrollView(
        {SliverToBoxAdapter(SizedBox({std::nullopt, c.hero, Text("hero")})),
         SliverPadding(EdgeInsets::only(0, c.padding, 0, 0),
                       SliverFillRemaining(Center(SizedBox({50.0, c.content, Text("rest")}), Key("fill"))))},
        {.controller = &controller, .alwaysScrollable = true}));
    EXPECT_DOUBLE_EQ(controller.position().maxScrollExtent(), c.maxScroll) << c.name;
    // Scrolls to the end, so that the filling sliver is in view before it is measured. Its
    // expected top is the space above it less this offset: 200 + 40 - 140 = 100 for the tall
    // content.
    controller.jumpTo(c.maxScroll);
    tester.pump();
    const Rect fill = tester.rectOf(find::byKey(Key("fill")));
    EXPECT_DOUBLE_EQ(fill.height, c.height) << c.name;
    EXPECT_DOUBLE_EQ(fill.width, 400) << c.name;
    EXPECT_DOUBLE_EQ(fill.top, c.hero + c.padding - c.maxScroll) << c.name;
    EXPECT_DOUBLE_EQ(tester.rectOf(find::text("rest")).center().dy, fill.center().dy) << c.name;
  }
}

TEST(Scrolling, LazyListBuildsByMeasuredExtent) {
  WidgetTester tester({400, 300});
  int built = 0;
  tester.pumpWidget(ListView::builder(10000, [&](BuildContext&, int i) {
    ++built;
    return SizedBox({std::nullopt, 50.0, Text("row " + std::to_string(i))});
  }));
  // 550 px at 50 px a row make 11 rows; the bound leaves room for one more. No extent is passed to
  // the list, so it has to learn the 50 px from the rows it builds.
  EXPECT_LE(built, 12);  // 300 px view + 250 px cache at 50 px a row
  EXPECT_TRUE(tester.any(find::text("row 5")));
  EXPECT_FALSE(tester.any(find::text("row 20")));
}

TEST(IndexedStack, KeepsHiddenChildrenAliveAndFindersSkipThem) {
  std::set<int> alive;
  WidgetTester tester;
  auto build = [&](int index) { return IndexedStack(index, {Tile(0, alive), Tile(1, alive)}); };
  tester.pumpWidget(build(0));
  EXPECT_EQ(alive, (std::set<int>{0, 1}));
  EXPECT_TRUE(tester.any(find::text("tile 0")));
  EXPECT_FALSE(tester.any(find::text("tile 1")));
  EXPECT_TRUE(tester.any(find::text("tile 1").includingOffstage()));
  // Another index changes only which child is shown. The set stays the same, so neither state was
  // disposed of.
  tester.pumpWidget(build(1));
  EXPECT_EQ(alive, (std::set<int>{0, 1}));
  EXPECT_TRUE(tester.any(find::text("tile 1")));
  auto texts = tester.canvas().visibleTexts();
  EXPECT_EQ(texts, std::vector<std::string>{"tile 1"});
}

TEST(Scrolling, ControllerOnlyViewIgnoresDragsButFollowsItsController) {
  ScrollController controller;
  WidgetTester tester({100, 20});
  tester.pumpWidget(SingleChildScrollView(Row({SizedBox({300.0, 20.0, Text("wide label")})}),
                                          {.scrollDirection = Axis::horizontal, .controller = &controller,
                                           .userScrollable = false}));
  tester.drag(find::text("wide label"), {-50, 0});
  tester.pump();
  EXPECT_EQ(controller.offset(), 0);
  // The controller still moves the view although the user cannot; 132 lies within the 300 - 100 =
  // 200 px that can be scrolled.
  controller.jumpTo(132);
  tester.pump();
  EXPECT_EQ(tester.rectOf(find::text("wide label")).left, -132);
}

TEST(Scrolling, AJumpEndsARunningAnimationWhoseFutureCompletesWhereItStopped) {
  ScrollController controller;
  WidgetTester tester({100, 20});
  tester.pumpWidget(SingleChildScrollView(Row({SizedBox({400.0, 20.0, Text("wide label")})}),
                                          {.scrollDirection = Axis::horizontal, .controller = &controller,
                                           .userScrollable = false}));
  auto pass = controller.animateTo(200, milliseconds(1000));
  tester.pump(milliseconds(500));
  EXPECT_GT(controller.offset(), 0);
  EXPECT_FALSE(pass.isCompleted());
  // No frame is pumped between this jump and the check: ending the animation completes its future
  // at once. The long pump afterwards would bring out an animation that still ran.
  controller.jumpTo(0);
  EXPECT_TRUE(pass.isCompleted()) << "an awaiting loop is not left hanging";
  tester.pump(milliseconds(1000));
  EXPECT_EQ(controller.offset(), 0) << "the stopped animation moves nothing any more";

  auto again = controller.animateTo(100, milliseconds(400));
  // A second animation takes the place of the first in the same way. The view then settles at the
  // newer target, 50, and not at 100.
  auto replacing = controller.animateTo(50, milliseconds(400));
  EXPECT_TRUE(again.isCompleted());
  tester.pumpAndSettle();
  EXPECT_TRUE(replacing.isCompleted());
  EXPECT_EQ(controller.offset(), 50);
}

// A row whose state remembers the index it was first built at.
class Remembering : public StatefulWidget {
 public:
  Remembering(std::string label, int index, Key key)
      : StatefulWidget(std::move(key)), label(std::move(label)), index(index) {}
  std::unique_ptr<StateBase> createState() const override;
  std::string label;
  int index;
};

class RememberingState : public State<Remembering> {
 public:
  // Runs once for each state, so the text tells where the state began, while the label comes from
  // the current widget. "a from 0" at another place means that the state moved along with its key.
  void initState() override { firstIndex = widget().index; }
  WidgetRef build(BuildContext&) override { return Text(widget().label + " from " + std::to_string(firstIndex)); }
  int firstIndex = 0;
};

std::unique_ptr<StateBase> Remembering::createState() const { return std::make_unique<RememberingState>(); }

TEST(Scrolling, KeyedLazyChildrenKeepTheirStateWhenTheyMoveToAnotherIndex) {
  WidgetTester tester({200, 400});
  // The rows are 40 px high, so in the 400 px view all four are shown, and the top of a row is 40
  // times its index.
  auto show = [&tester](std::vector<std::string> order, bool keyed) {
    tester.pumpWidget(ListView::builder(
        int(order.size()),
        [order, keyed](BuildContext&, int i) {
          const std::string& label = order[size_t(i)];
          return Remembering(label, i, keyed ? Key(label) : Key());
        },
        {}, 40.0));
  };
  show({"a", "b", "c", "d"}, true);
  show({"d", "b", "a", "c"}, true);
  for (const char* shown : {"a from 0", "b from 1", "c from 2", "d from 3"}) {
    EXPECT_TRUE(tester.any(find::text(shown))) << shown;
  }
  // The states have moved and so have the boxes: d is now first although its state began at 3, and
  // c is last, at 3 * 40 = 120.
  EXPECT_EQ(tester.rectOf(find::text("d from 3")).top, 0);
  EXPECT_EQ(tester.rectOf(find::text("c from 2")).top, 120);

  // A new child at the front shifts all the others by one; the one pushed out goes.
  show({"n", "d", "b", "a"}, true);
  for (const char* shown : {"n from 0", "d from 3", "b from 1", "a from 0"}) {
    EXPECT_TRUE(tester.any(find::text(shown))) << shown;
  }
  EXPECT_FALSE(tester.any(find::textContaining("c from")));
  EXPECT_EQ(tester.rectOf(find::text("a from 0")).top, 120);

  // Children without keys stay with their index.
  tester.pumpWidget(SizedBox::shrink());
  // The tree was emptied just before, so these rows start with new states. After the swap index 0
  // shows "y from 0": the state stayed and only its label changed. Had it moved, the text would be
  // "y from 1".
  show({"x", "y"}, false);
  show({"y", "x"}, false);
  EXPECT_TRUE(tester.any(find::text("y from 0")));
  EXPECT_TRUE(tester.any(find::text("x from 1")));
}

TEST(Scrolling, ASidewaysViewInAColumnIsAsTallAsItsContentAndPassesTheWheelOn) {
  ScrollController page, sideways;
  WidgetTester tester({200, 300});
  std::vector<WidgetRef> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(SizedBox({100.0, 50.0, Text("row " + std::to_string(i))}));
  rows.push_back(SingleChildScrollView(SizedBox({500.0, 40.0, Text("wide")}),
                                       {.scrollDirection = Axis::horizontal, .controller = &sideways,
                                        .key = Key("sideways")}));
  tester.pumpWidget(SingleChildScrollView(Column(rows), {.controller = &page}));
  // The column gives the sideways view no height to fill, so it takes the 40 px of its content;
  // across it is as wide as the window.
  EXPECT_EQ(tester.sizeOf(find::byKey(Key("sideways"))), (Size{200, 40}));
  EXPECT_DOUBLE_EQ(page.position().maxScrollExtent(), 10 * 50 + 40 - 300);

  // The end of the page. The sideways view, at 500 in the content, now covers 260 to 300, so the
  // wheel at y = 280 is over it.
  page.jumpTo(240);
  tester.pump();
  tester.scrollWheelAt({50, 280}, {120, 0});  // over the sideways view
  tester.pump();
  EXPECT_DOUBLE_EQ(sideways.offset(), 120);
  EXPECT_DOUBLE_EQ(page.offset(), 240);
  // The sideways view cannot use a vertical step, so the page takes it: 240 - 100 = 140.
  tester.scrollWheelAt({50, 280}, {0, -100});
  tester.pump();
  EXPECT_DOUBLE_EQ(page.offset(), 140) << "a wheel across the sideways view moves the page";
  EXPECT_DOUBLE_EQ(sideways.offset(), 120);
}


// ---- A scroll that moves only what a viewport shows ------------------------------------------

// A box that counts its layouts.
struct LayoutCount {
  int layouts = 0;
};
class RenderCounted : public RenderBox {
 public:
  LayoutCount* count = nullptr;

 protected:
  // Called once for each layout of this box, which makes the counter a probe: it stands still as
  // long as the box is left out of a layout pass.
  Size performLayout(const BoxConstraints& constraints) override {
    if (count) ++count->layouts;
    return constraints.constrain({100, 20});
  }
};
class Counted : public RenderWidget<RenderCounted> {
 public:
  explicit Counted(LayoutCount& count) : count(&count) {}
  // Hands the counter to the render object, which has none until then.
  void configure(RenderCounted& r) const override { r.count = count; }
  LayoutCount* count;
};


// The viewport has a fixed size of 120 x 20, so a scroll cannot move anything around it. That is
// what allows a frame with nothing but a scroll to lay out the viewport alone.
TEST(LayoutInPlace, AScrollLaysOutItsViewportAloneAndAnyOtherChangeTheWholeTree) {
  WidgetTester tester({400, 300});
  LayoutCount around;
  ScrollController controller;
  StateSetter change;
  int changes = 0;
  tester.pumpWidget(Column({Counted(around), SizedBox({120.0, 20.0, SingleChildScrollView(
                                                                    SizedBox({600.0, 20.0, Text("a long line", {.key = Key("line")})}),
                                                                    {.scrollDirection = Axis::horizontal, .controller = &controller})}),
                            StatefulBuilder([&](BuildContext&, const StateSetter& setState) -> WidgetRef {
                              change = setState;
                              return Text("changes " + std::to_string(changes));
                            })}));
  const double left = tester.rectOf(find::byKey(Key("line"))).left;
  // The first layout has counted already, so the following checks compare with this value and not
  // with 0.
  const int before = around.layouts;

  for (int step = 1; step <= 3; ++step) {
    controller.jumpTo(10.0 * step);
    tester.pump();
    EXPECT_DOUBLE_EQ(tester.rectOf(find::byKey(Key("line"))).left, left - 10.0 * step) << "what it shows moved";
  }
  EXPECT_EQ(around.layouts, before) << "the box beside the viewport was laid out again";

  // A build in the same frame as a scroll: the whole tree.
  controller.jumpTo(40);
  // Only the text at the bottom is rebuilt, not the counted box. Its counter rises all the same,
  // because a build in the frame brings on a layout from the root, and the pending scroll is
  // applied in that same pass.
  change([&] { ++changes; });
  tester.pump();
  EXPECT_GT(around.layouts, before);
  EXPECT_DOUBLE_EQ(tester.rectOf(find::byKey(Key("line"))).left, left - 40);
  EXPECT_TRUE(tester.any(find::text("changes 1")));

  // A frame drawn without being asked for (a paint of the window): the whole tree too.
  const int built = around.layouts;
  tester.pump();
  EXPECT_GT(around.layouts, built);
}

}  // namespace
}  // namespace toolkit
