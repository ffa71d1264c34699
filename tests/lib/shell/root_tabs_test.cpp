// The tab shell: its stacks, its tab bar and the layer the bar paints in.
#include <gtest/gtest.h>

#include <cmath>

#include "lib/ui/screens/home_screen.h"
#include "lib/ui/screens/profile_screen.h"
#include "lib/ui/screens/settings_screen.h"
#include "lib/ui/theme/app_theme.h"
#include "tests/lib/shell/app_harness.h"
#include "toolkit/material/asset_bundle.h"
#include "toolkit/material/image_cache.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/testing/png_writer.h"
#include "toolkit/widgets/animation.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using std::chrono::milliseconds;
using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::text;

// Pushes a page with this text on the stack of the page `onPage` finds.
void pushPage(RunningApp& app, const toolkit::Finder& onPage, const std::string& title) {
  // The page's own context picks the stack, so `onPage` decides which tab receives the new page.
  // Offstage pages are included so that a page which is not visible can serve as well.
  toolkit::NavigatorState& navigator = toolkit::Navigator::of(app.tester.element(onPage.includingOffstage()));
  toolkit::unawaited(navigator.pushRoute(std::make_shared<toolkit::PageRoute>(
      [title](toolkit::BuildContext&) -> toolkit::WidgetRef { return toolkit::Center(toolkit::Text(title)); })));
  app.settle();
}

// Starts the application afresh for each test, in the "returning" state. The helpers press tabs
// through their keys, as a user would, but read the stacks directly from the shell.
class TabShell : public ::testing::Test {
 protected:
  TabShell() : app(returning(world)) {}
  // Returns the world it was given so that the state can be applied inside the constructor's
  // initializer list, before the application is built from it.
  static FixtureWorld& returning(FixtureWorld& w) {
    fixtures::applyFixtureState(w, "returning");
    return w;
  }
  void tapTab(int index) {
    app.tester.tap(byKey(Key("root-tab-" + std::to_string(index))));
    app.settle();
  }
  // Gives the tab's live navigator. Its depth counts the root page, so 1 means that nothing has
  // been pushed. The key must have a mounted state, as the pointer is dereferenced unchecked.
  toolkit::NavigatorState& stack(int index) {
    return *app.shell().navigatorKey(index).currentState<toolkit::NavigatorState>();
  }
  // Must stay declared before `app`: members are built in order of declaration, and the
  // application is constructed from this world. Destruction runs the other way, so the world also
  // outlives it.
  FixtureWorld world;
  RunningApp app;
};

TEST_F(TabShell, StartsOnHomeWithEveryTabsRootAlive) {
  EXPECT_EQ(app.shell().currentIndex(), RootTabsScreenState::kHomeTab);
  EXPECT_EQ(app.tester.isSelected(byKey(Key("root-tab-1"))), true);
  EXPECT_EQ(app.tester.isSelected(byKey(Key("root-tab-0"))), false);
  for (int tab = 0; tab < 3; ++tab) EXPECT_EQ(stack(tab).depth(), 1u) << tab;
  // The other tabs' screens exist but are not visible, so the search has to include offstage
  // widgets to see them.
  EXPECT_TRUE(app.tester.any(toolkit::find::byType<ProfileScreen>().includingOffstage()));
  EXPECT_TRUE(app.tester.any(toolkit::find::byType<SettingsScreen>().includingOffstage()));
}

TEST_F(TabShell, ReTappingATabReturnsItToItsRootAndOnTheRootDoesNothing) {
  pushPage(app, toolkit::find::byType<HomeScreen>(), "Pushed on Home");
  pushPage(app, text("Pushed on Home"), "Second on Home");
  // The root and the two pushed pages. A single tap on the current tab then has to remove both,
  // not just the top one.
  EXPECT_EQ(stack(RootTabsScreenState::kHomeTab).depth(), 3u);
  tapTab(RootTabsScreenState::kHomeTab);
  EXPECT_EQ(stack(RootTabsScreenState::kHomeTab).depth(), 1u);
  EXPECT_TRUE(app.tester.any(toolkit::find::byType<HomeScreen>()));
  tapTab(RootTabsScreenState::kHomeTab);
  EXPECT_EQ(stack(RootTabsScreenState::kHomeTab).depth(), 1u);
  EXPECT_EQ(app.shell().currentIndex(), RootTabsScreenState::kHomeTab);
}

TEST_F(TabShell, AnotherTabIsShownAsItWasLeft) {
  tapTab(RootTabsScreenState::kSettingsTab);
  pushPage(app, toolkit::find::byType<SettingsScreen>(), "App routing");
  tapTab(RootTabsScreenState::kHomeTab);
  // This search skips offstage widgets: the page is hidden along with its tab, yet it stays on
  // that tab's stack, as the depth of 2 shows later.
  EXPECT_FALSE(app.tester.any(text("App routing")));
  tapTab(RootTabsScreenState::kSettingsTab);
  EXPECT_TRUE(app.tester.any(text("App routing")));
  EXPECT_EQ(stack(RootTabsScreenState::kSettingsTab).depth(), 2u);
}

TEST_F(TabShell, BackPopsOnlyTheCurrentTabsTopPageAndWithNoneOpenLeavesTheShell) {
  tapTab(RootTabsScreenState::kProfileTab);
  pushPage(app, toolkit::find::byType<ProfileScreen>(), "Profile page");
  tapTab(RootTabsScreenState::kSettingsTab);
  pushPage(app, toolkit::find::byType<SettingsScreen>(), "Settings page 1");
  pushPage(app, text("Settings page 1"), "Settings page 2");
  app.tester.back();
  app.settle();
  EXPECT_EQ(stack(RootTabsScreenState::kSettingsTab).depth(), 2u);
  EXPECT_EQ(stack(RootTabsScreenState::kProfileTab).depth(), 2u) << "the other tab is left alone";
  EXPECT_TRUE(app.tester.any(text("Settings page 1")));

  // The answer says whether the shell itself may be left. With a page still open in the tab, the
  // shell pops that page and answers false, and the frames have to run before the result is read.
  auto refused = app.shell().onWillPop();
  app.settle();
  ASSERT_TRUE(refused.isCompleted());
  EXPECT_FALSE(refused.get()) << "the tab popped instead";
  EXPECT_EQ(stack(RootTabsScreenState::kSettingsTab).depth(), 1u);
  // The current tab is now at its root, so the answer is true and is ready without another frame.
  // Profile still has a page open, which shows that only the current tab counts.
  auto allowed = app.shell().onWillPop();
  ASSERT_TRUE(allowed.isCompleted());
  EXPECT_TRUE(allowed.get());
  EXPECT_EQ(stack(RootTabsScreenState::kProfileTab).depth(), 2u);
}

TEST_F(TabShell, ARouteAskedForByNameShowsTheTabsRootScreen) {
  toolkit::unawaited(stack(RootTabsScreenState::kProfileTab).pushNamed("/anything"));
  app.settle();
  EXPECT_EQ(stack(RootTabsScreenState::kProfileTab).depth(), 2u);
  // The name is arbitrary, and the pushed route shows the same screen as the root. Two are found:
  // the root, now covered and so counted only with offstage widgets, and the new page above it.
  EXPECT_EQ(app.tester.count(toolkit::find::byType<ProfileScreen>().includingOffstage()), 2);
}

TEST_F(TabShell, TheBarsGeometry) {
  const toolkit::Rect bar = app.tester.rectOf(byKey(kTabBarLayerKey));
  // The bar fills the bottom of a window 480 wide and 720 high, so its top is at 648 and the
  // pill's at 656. Three tabs share the width at 160 each; Home spans 160 to 320, which puts its
  // centre at 240.
  EXPECT_EQ(bar.height, 72);
  EXPECT_EQ(bar.bottom(), 720);
  EXPECT_EQ(bar.width, 480);
  const toolkit::Rect pill = app.tester.rectOf(byKey(Key("root-tabs-pill")));
  EXPECT_EQ(pill.size(), (toolkit::Size{64, 32}));
  EXPECT_EQ(pill.top, bar.top + 8);
  EXPECT_DOUBLE_EQ(pill.center().dx, 240) << "under Home, the middle of three";
  const toolkit::Rect home = app.tester.rectOf(byKey(Key("root-tab-1")));
  EXPECT_DOUBLE_EQ(home.width, 160);
  const auto& decoration = app.tester
                               .widget<toolkit::DecoratedBox>(toolkit::find::descendant(
                                   byKey(Key("root-tabs-pill")), toolkit::find::byType<toolkit::DecoratedBox>()))
                               .decoration;
  // Half of the pill's height of 32, which makes its ends full half circles.
  EXPECT_EQ(decoration.borderRadius, toolkit::BorderRadius::circular(16));
  EXPECT_EQ(decoration.color, AppTheme::lightTheme().colorScheme.secondaryContainer);
}

// Moves from Home to the first tab, from centre 240 to centre 80, and checks two things: where the
// pill is halfway through its time, and that the layer holding the pages is not recorded again
// while it slides.
TEST_F(TabShell, ThePillSlidesOver220msEasingOutAndTheBarAloneRepaints) {
  auto& pages =
      *dynamic_cast<toolkit::RenderRepaintBoundary*>(app.tester.element(byKey(kPagesLayerKey)).renderObject());
  app.tester.tap(byKey(Key("root-tab-0")));
  app.tester.pump();  // the tap's frame shows the other tab's page and starts the animations
  // Read after the tap's frame because that frame has to paint the newly shown page. Only
  // recordings made after it would mean that the slide repaints the pages.
  const int pagesAfterTap = pages.recordings();
  app.tester.pump(milliseconds(16));  // their clocks start with the first frame after
  app.tester.pump(milliseconds(110));
  // 110 ms is half of 220, so the curve is taken at 0.5 and what is left of the 160 distance is
  // added to the target, 80. A linear slide would stand at 160 here; easing out has already
  // brought the pill closer to 80.
  const double expected = 80 + (240 - 80) * (1 - toolkit::Curves::easeOutCubic(0.5));
  EXPECT_NEAR(app.tester.rectOf(byKey(Key("root-tabs-pill"))).center().dx, expected, 1.0);
  // Six frames of 22 ms add 132 ms to the 110 already run, 242 in all, so the count covers the
  // rest of the slide to its end.
  for (int i = 0; i < 6; ++i) app.tester.pump(milliseconds(22));
  EXPECT_EQ(pages.recordings(), pagesAfterTap) << "the pages were played back, not painted";
  app.settle();
  EXPECT_DOUBLE_EQ(app.tester.rectOf(byKey(Key("root-tabs-pill"))).center().dx, 80);
}

TEST_F(TabShell, ChangingTheLanguageRelabelsTheTabsAtOnce) {
  toolkit::unawaited(app.read<LocaleProvider>().setLocale({"ru", ""}));
  // Lets the pending work of the language change finish. The single frame after it, in place of a
  // full settle, is what shows that the labels change at once.
  app.tester.loop().runUntilIdle();
  app.tester.pump();
  EXPECT_TRUE(app.tester.any(text("Профиль")));
  EXPECT_TRUE(app.tester.any(text("Главная")));
  EXPECT_TRUE(app.tester.any(text("Настройки")));
  EXPECT_EQ(app.shell().currentIndex(), RootTabsScreenState::kHomeTab);
}

TEST_F(TabShell, AThemeChangeBlendsOver200msAndKeepsTheTabAndEveryStack) {
  tapTab(RootTabsScreenState::kSettingsTab);
  pushPage(app, toolkit::find::byType<SettingsScreen>(), "Site routing");
  toolkit::unawaited(app.read<ThemeProvider>().setTheme(toolkit::ThemeMode::dark));
  app.tester.loop().runUntilIdle();
  app.tester.pump();                  // the frame rebuilds with the new mode
  app.tester.pump(milliseconds(16));  // the blend's clock starts
  // Half of the 200 ms blend. The colour then has to differ from both themes: equal to the dark
  // one would mean a jump, equal to the light one that nothing had started.
  app.tester.pump(milliseconds(100));
  // Read from inside the pushed page, so the check also covers pages above a tab's root.
  const toolkit::Color halfway = toolkit::Theme::of(app.tester.element(text("Site routing"))).scaffoldBackgroundColor;
  EXPECT_NE(halfway, AppTheme::lightTheme().scaffoldBackgroundColor);
  EXPECT_NE(halfway, AppTheme::darkTheme().scaffoldBackgroundColor);
  app.settle();
  EXPECT_EQ(toolkit::Theme::of(app.tester.element(text("Site routing"))).scaffoldBackgroundColor,
            AppTheme::darkTheme().scaffoldBackgroundColor);
  EXPECT_EQ(app.shell().currentIndex(), RootTabsScreenState::kSettingsTab);
  EXPECT_EQ(stack(RootTabsScreenState::kSettingsTab).depth(), 2u);
}

TEST_F(TabShell, MessageBarsLiveAboveTheTabsAndOutliveAPage) {
  pushPage(app, toolkit::find::byType<HomeScreen>(), "Pushed on Home");
  // The host is looked up from the pushed page, which is removed right after the message is shown.
  // If the bar belonged to that page, it would go away with it.
  toolkit::ScaffoldMessengerState& host = toolkit::ScaffoldMessenger::of(app.tester.element(text("Pushed on Home")));
  host.showSnackBar({.content = toolkit::Text("Saved"), .duration = milliseconds(3000)});
  stack(RootTabsScreenState::kHomeTab).pop();
  tapTab(RootTabsScreenState::kSettingsTab);
  // Shorter than the message's 3000 ms, so the bar is not expected to have run out by itself.
  app.tester.pump(milliseconds(1000));
  EXPECT_TRUE(app.tester.any(text("Saved")));
}

// An asset bundle that counts the reads of each asset; every asset is a small image, which the
// cache keeps for the pages that show it.
class CountingBundle : public toolkit::AssetBundle {
 public:
  // Reading is const in the interface, hence the mutable counter. Every name, known or not, yields
  // a valid PNG of 4 by 2 pixels with all 32 bytes at 0xFF, so no image fails to load for want of
  // an asset.
  std::optional<std::vector<uint8_t>> load(const std::string& name) const override {
    ++reads[name];
    return toolkit::writeRgbaPng(4, 2, std::vector<uint8_t>(4 * 2 * 4, 0xFF));
  }
  mutable std::map<std::string, int> reads;
};

TEST(TabShellHeader, TheHeaderImageIsHandedToTheCacheOnceForTheRun) {
  CountingBundle bundle;
  // Installed before the application starts so that its first read of the header is counted. The
  // bundle is handed over as a plain pointer and lives on this test's stack.
  toolkit::AssetBundle::setCurrent(&bundle);
  {
    FixtureWorld world;
    fixtures::applyFixtureState(world, "returning");
    RunningApp app(world);
    // Once, at the height every tab draws it.
    EXPECT_EQ(bundle.reads[kHeaderImage], 1);
    // Theme and language both change, two separate reasons for the shell to rebuild, and the count
    // must still be 1 after them.
    toolkit::unawaited(app.read<ThemeProvider>().setTheme(toolkit::ThemeMode::dark));
    toolkit::unawaited(app.read<LocaleProvider>().setLocale({"ru", ""}));
    app.settle();
    EXPECT_EQ(bundle.reads[kHeaderImage], 1) << "rebuilding the shell does not ask again";
  }
  // The inner block has already destroyed the application, so nothing of it is still running when
  // the bundle is withdrawn. This has to happen before the local bundle goes out of scope, or the
  // global pointer would dangle.
  toolkit::AssetBundle::setCurrent(nullptr);
  // The cache is shared by the whole process; emptying it keeps this test's small images from
  // reaching later ones.
  toolkit::ImageCache::instance().clear();
}

}  // namespace
}  // namespace app::testing
