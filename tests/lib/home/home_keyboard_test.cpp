// The home tab from the keyboard: the order Tab takes through its controls, the arrow keys in
// the server grid, and Enter and Space on what has focus.
#include <gtest/gtest.h>

#include "tests/lib/home/home_app.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using std::chrono::seconds;
using toolkit::Finder;
using toolkit::Key;
using toolkit::KeyEvent;
using toolkit::LogicalKey;
using toolkit::find::byKey;

class HomeKeyboard : public ::testing::Test {
 protected:
  HomeKeyboard() : app(arranged(world)) {
    // Rows of tiles, all twelve below the hero column.
    app.tester.setSurfaceSize({1140, 1700});
    app.run(seconds(20));  // the start measures every server
  }
  static FixtureWorld& arranged(FixtureWorld& w) {
    fixtures::applyFixtureState(w, "home-grid");
    return w;
  }
  Finder tileAt(size_t place) { return app.tile(app.shownOrder().at(place)); }
  // Tiles in the first row of the grid.
  size_t columns() {
    const double top = app.tester.rectOf(tileAt(0)).top;
    size_t n = 0;
    while (n < app.shownOrder().size() && app.tester.rectOf(tileAt(n)).top == top) ++n;
    return n;
  }
  void key(LogicalKey key) {
    app.tester.sendKey(KeyEvent{.key = key});
    app.tester.pump();
  }

  FixtureWorld world;
  HomeApp app;
};

TEST_F(HomeKeyboard, TabGoesThroughTheTabInReadingOrderTheGridAndTheTabBarAreOneStopEach) {
  // In the grid: the first tile (none is selected) and its own buttons.
  const std::string first = app.shownOrder().at(0);
  const std::string id = app.server(first)->id();
  const std::vector<Finder> order{
      byKey(Key("theme-toggle")),
      byKey(Key("home-refresh")),
      byKey(Key("connect-button")),
      toolkit::find::byTooltip("Smart connect"),
      byKey(Key("smart-connect-switch")),
      byKey(Key("home-sort")),
      byKey(Key("home-ping-all")),
      tileAt(0),
      app.inTile(first, toolkit::find::byTooltip("Server Details")),
      byKey(Key("favorite-" + id)),
      byKey(Key("latency-test-" + id)),
      byKey(Key("home-add")),
      byKey(Key("root-tab-1")),
  };
  for (int round = 0; round < 2; ++round) {
    for (const Finder& stop : order) {
      app.tester.pressTab();
      EXPECT_TRUE(app.tester.focusIsIn(stop)) << "round " << round << ": " << stop.description;
    }
  }
  app.tester.pressTab(/*back=*/true);
  EXPECT_TRUE(app.tester.focusIsIn(byKey(Key("home-add"))));
}

TEST_F(HomeKeyboard, TheArrowKeysMoveThroughTheGridAndTabLeavesItFromTheTileLastFocused) {
  for (int i = 0; i < 8; ++i) app.tester.pressTab();
  ASSERT_TRUE(app.tester.focusIsIn(tileAt(0)));
  const size_t row = columns();
  ASSERT_GE(row, 2u);
  ASSERT_GT(app.shownOrder().size(), 2 * row);
  key(LogicalKey::arrowRight);
  EXPECT_TRUE(app.tester.focusIsIn(tileAt(1)));
  key(LogicalKey::arrowDown);
  EXPECT_TRUE(app.tester.focusIsIn(tileAt(row + 1))) << "the tile below";
  key(LogicalKey::arrowLeft);
  key(LogicalKey::arrowUp);
  EXPECT_TRUE(app.tester.focusIsIn(tileAt(0)));
  EXPECT_FALSE(app.tester.binding().dispatchKey(KeyEvent{.key = LogicalKey::arrowLeft})) << "nothing left of the first";
  key(LogicalKey::arrowDown);
  key(LogicalKey::arrowDown);
  const Finder last = tileAt(2 * row);
  EXPECT_TRUE(app.tester.focusIsIn(last));

  // Tab leaves the grid after the tile's own three buttons; Shift+Tab comes back through them.
  for (int i = 0; i < 4; ++i) app.tester.pressTab();
  EXPECT_TRUE(app.tester.focusIsIn(byKey(Key("home-add"))));
  for (int i = 0; i < 4; ++i) app.tester.pressTab(/*back=*/true);
  EXPECT_TRUE(app.tester.focusIsIn(last));
}

TEST_F(HomeKeyboard, EnterSelectsTheFocusedTileSpaceSwitchesSmartConnect) {
  for (int i = 0; i < 8; ++i) app.tester.pressTab();
  key(LogicalKey::arrowRight);
  const std::string second = app.shownOrder().at(1);
  key(LogicalKey::enter);
  ASSERT_TRUE(app.xray().selectedConfig());
  EXPECT_EQ(app.xray().selectedConfig()->remark(), second);

  const bool smart = app.xray().smartConnectEnabled();
  for (int i = 0; i < 3; ++i) app.tester.pressTab(/*back=*/true);
  ASSERT_TRUE(app.tester.focusIsIn(byKey(Key("smart-connect-switch"))));
  app.tester.typeText(" ");
  app.run(seconds(1));
  EXPECT_EQ(app.xray().smartConnectEnabled(), !smart);
}

}  // namespace
}  // namespace app::testing
