// Where a page shows the message host's bars and banner: the floating button above a shown bar,
// the banner below the app bar in the theme of the moment, both beneath an open dialog.
#include <gtest/gtest.h>

#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/material_app.h"
#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

// Holds one page with an app bar, body text and floating button, plus a press counter for each
// thing that can be tapped. The counters tell which layer really received a tap.
class PageMessages : public ::testing::Test {
 protected:
  void SetUp() override { show(ThemeMode::light); }
  // Calling this again updates the existing tree instead of starting from an empty one, so a
  // banner already shown survives a change of theme mode.
  void show(ThemeMode mode) {
    tester.pumpWidget(MaterialApp({.themeMode = mode, .home = [this](BuildContext&) -> WidgetRef {
                                     return Scaffold({.appBar = AppBar({.title = Text("Page"), .key = Key("bar")}),
                                                      .body = Align(Alignment::topLeft(), Text("Body top")),
                                                      .floatingActionButton = FloatingActionButton(
                                                          {.onPressed = [this] { ++added; }, .icon = Icons::add, .key = Key("add")})});
                                   }}));
  }
  // Looks the host up from the page title on every call, so the title must be on screen.
  ScaffoldMessengerState& messages() { return ScaffoldMessenger::of(tester.element(find::text("Page"))); }
  void showBanner() {
    messages().showMaterialBanner({.content = Text("New version"),
                                   .actions = {TextButton({.onPressed = [this] { ++bannerPresses; },
                                                           .child = Text("Update")})}});
    // The message is only requested above; this frame draws it.
    tester.pump();
  }
  void showBar() {
    messages().showSnackBar({.content = TextButton({.onPressed = [this] { ++barPresses; }, .child = Text("Undo")}),
                             .key = Key("message")});
    tester.pump();
  }
  WidgetTester tester{{480, 720}};
  int added = 0, bannerPresses = 0, barPresses = 0;
};

TEST_F(PageMessages, TheFloatingButtonStandsAboveAShownBarAndTakesItsTap) {
  // The resting place is measured before any bar exists, to compare with the lifted and the final
  // position.
  const Rect atRest = tester.rectOf(find::byKey(Key("add")));
  showBar();
  const Rect lifted = tester.rectOf(find::byKey(Key("add")));
  const Rect bar = tester.rectOf(find::byKey(Key("message")));
  EXPECT_LE(lifted.bottom(), bar.top) << "above the bar";
  EXPECT_LT(lifted.top, atRest.top);
  // The tap goes to the button's present, lifted place, so the count also proves that the bar does
  // not cover it.
  tester.tap(find::byKey(Key("add")));
  EXPECT_EQ(added, 1);
  // The bar was shown without a duration of its own, so the standard one removes it.
  tester.pump(SnackBarDurations::standard);
  EXPECT_EQ(tester.rectOf(find::byKey(Key("add"))), atRest) << "back down when the bar has gone";
}

TEST_F(PageMessages, TheBannerStandsBelowTheAppBarAndPushesTheBodyDown) {
  const double bodyTop = tester.rectOf(find::text("Body top")).top;
  showBanner();
  const Rect banner = tester.rectOf(find::byKey(Key("material-banner")));
  EXPECT_DOUBLE_EQ(banner.top, tester.rectOf(find::byKey(Key("bar"))).bottom());
  // The body moves by exactly the banner's height, with no extra gap.
  EXPECT_DOUBLE_EQ(tester.rectOf(find::text("Body top")).top, bodyTop + banner.height);
  EXPECT_EQ(tester.count(find::text("New version")), 1) << "drawn once";
}

TEST_F(PageMessages, TheBannerTakesTheColoursOfTheThemeInForce) {
  showBanner();
  // Reads the container afresh on each call, since a theme change may rebuild it with another
  // colour.
  auto fill = [&] { return tester.widget<Container>(find::byKey(Key("material-banner"))).options.color; };
  EXPECT_EQ(fill(), ThemeData::light().colorScheme.surfaceVariant);
  show(ThemeMode::dark);
  tester.pump();
  EXPECT_EQ(fill(), ThemeData::dark().colorScheme.surfaceVariant);
  EXPECT_TRUE(tester.any(find::text("New version")));
}

TEST_F(PageMessages, BarAndBannerAreBeneathAnOpenDialogsBarrier) {
  showBanner();
  showBar();
  // With a dismissible barrier the first tap below would close the dialog, and the later ones
  // would then reach the page.
  auto asked = showDialog(tester.element(find::text("Body top")),
                          [](BuildContext&) -> WidgetRef { return AlertDialog({.title = Text("Question")}); },
                          {.barrierDismissible = false});
  tester.pump();
  // These taps aim at widgets that are still in the tree but covered by the barrier, so none of
  // the three counters may move.
  tester.tap(find::text("Update"));
  tester.tap(find::text("Undo"));
  tester.tap(find::byKey(Key("add")));
  EXPECT_EQ(bannerPresses, 0);
  EXPECT_EQ(barPresses, 0);
  EXPECT_EQ(added, 0);
  EXPECT_TRUE(tester.any(find::text("Question")));
  Navigator::of(tester.element(find::text("Question"))).pop();
  // Waits until the closing dialog has settled, as its barrier could otherwise still take the next
  // tap.
  tester.pumpAndSettle();
  tester.tap(find::text("Update"));
  EXPECT_EQ(bannerPresses, 1) << "usable again once the dialog has gone";
}

}  // namespace
}  // namespace toolkit
