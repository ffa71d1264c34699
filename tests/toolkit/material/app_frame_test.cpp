/*
 * Runs the application frame through a widget tester: localized titles, theme blending, named
 * routes, and the bars shown by the scaffold messenger. Each test pumps a widget tree, acts on it
 * or replaces it, then pumps again before looking at the result, since changes show up only once
 * frames have run. Time passes only through the durations given to pump, which makes half-way
 * states and expiry times exact. State objects are reached through a GlobalKey or through the
 * context of a text found on screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/material/material_app.h"
#include "toolkit/material/material_localizations.h"
#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

struct Greeting {
  std::string text;
};

// Supplies text that belongs to the application, so a test can tell it apart from the toolkit's
// own translations, which come from MaterialLocalizations.
class GreetingDelegate : public LocalizationsDelegate<Greeting> {
 public:
  bool isSupported(const Locale& locale) const override { return locale.languageCode != "de"; }
  std::shared_ptr<Greeting> load(const Locale& locale) const override {
    return std::make_shared<Greeting>(Greeting{locale.languageCode == "ru" ? "Привет" : "Hello"});
  }
};

TEST(MaterialAppFrame, TitleComesFromTheFramesLanguageAndTheToolkitsTextsFollowTheApplications) {
  WidgetTester tester;
  auto app = [](Locale locale) {
    // The title is built with a context that must already lie below the localizations, or the
    // Greeting lookup would find nothing.
    return MaterialApp({.onGenerateTitle = [](BuildContext& c) { return Localizations::of<Greeting>(c)->text + "!"; },
                        .locale = locale,
                        .localizationsDelegates = {std::make_shared<GreetingDelegate>()},
                        .home = [](BuildContext& c) -> WidgetRef {
                          return Text(Localizations::of<Greeting>(c)->text + " / " +
                                      MaterialLocalizations::of(c).cancelButtonLabel);
                        }});
  };
  tester.pumpWidget(app({"ru", ""}));
  EXPECT_EQ(tester.widget<Title>(find::byType<Title>()).title, "Привет!");
  EXPECT_TRUE(tester.any(find::text("Привет / Отмена")));
  // Pumps the same kind of app again with another locale, so the title and both texts have to
  // change in the existing tree.
  tester.pumpWidget(app({"en", "GB"}));
  EXPECT_EQ(tester.widget<Title>(find::byType<Title>()).title, "Hello!");
  EXPECT_TRUE(tester.any(find::text("Hello / Cancel")));
}

TEST(MaterialAppFrame, AThemeChangeBlendsOverTheAnimationTime) {
  WidgetTester tester;
  ThemeData light = ThemeData::light();
  ThemeData dark = ThemeData::dark();
  // Plain white and black replace the themes' own backgrounds, so the expected value at any point
  // of the blend is easy to work out.
  light.scaffoldBackgroundColor = Color(0xFFFFFFFF);
  dark.scaffoldBackgroundColor = Color(0xFF000000);
  Color seen;
  auto app = [&](ThemeMode mode) {
    return MaterialApp({.theme = light,
                        .darkTheme = dark,
                        .themeMode = mode,
                        .themeAnimationDuration = milliseconds(200),
                        .home = [&](BuildContext& c) -> WidgetRef {
                          // Written on every build of the home page, so it holds the colour of the
                          // latest frame in which the theme changed.
                          seen = Theme::of(c).scaffoldBackgroundColor;
                          return SizedBox();
                        }});
  };
  tester.pumpWidget(app(ThemeMode::light));
  EXPECT_EQ(seen, Color(0xFFFFFFFF));
  tester.pumpWidget(app(ThemeMode::dark));
  tester.pump(milliseconds(100));
  EXPECT_NE(seen, Color(0xFFFFFFFF));
  EXPECT_NE(seen, Color(0xFF000000));
  // After 100 of 200 milliseconds, red has gone half of the way from 255 to 0, about 127.5; the
  // tolerance of 3 absorbs rounding.
  EXPECT_NEAR(seen.red(), 128, 3) << "half way";
  tester.pumpAndSettle();
  EXPECT_EQ(seen, Color(0xFF000000));
}

// The ends must equal the given themes exactly, not just closely. Colours blend in between, but
// brightness has no middle value and is already that of the second theme at 0.5.
TEST(ThemeLerp, EndsAreTheThemesAndColoursBlend) {
  ThemeData a = ThemeData::light();
  ThemeData b = ThemeData::dark();
  EXPECT_EQ(ThemeData::lerp(a, b, 0), a);
  EXPECT_EQ(ThemeData::lerp(a, b, 1), b);
  ThemeData mid = ThemeData::lerp(a, b, 0.5);
  EXPECT_EQ(mid.colorScheme.primary, Color::lerp(a.colorScheme.primary, b.colorScheme.primary, 0.5));
  EXPECT_EQ(mid.textTheme.bodyMedium.color,
            Color::lerp(a.textTheme.bodyMedium.color, b.textTheme.bodyMedium.color, 0.5));
  EXPECT_EQ(mid.brightness(), Brightness::dark) << "switches half-way";
}

TEST(NavigatorNames, ARouteByNameComesFromOnGenerateRouteAndAnUnknownNameIsRefused) {
  WidgetTester tester;
  GlobalKey key;
  tester.pumpWidget(Navigator({.home = [](BuildContext&) -> WidgetRef { return Text("home"); },
                               .onGenerateRoute =
                                   [](const std::string& name) -> std::shared_ptr<Route> {
                                     // Returning null is how the callback says that it does not
                                     // know a name; the navigator turns that into
                                     // std::invalid_argument.
                                     if (name != "/about") return nullptr;
                                     return std::make_shared<PageRoute>(
                                         [](BuildContext&) -> WidgetRef { return Text("about"); });
                                   },
                               .key = key}));
  NavigatorState& navigator = *key.currentState<NavigatorState>();
  unawaited(navigator.pushNamed("/about"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.any(find::text("about")));
  // The error comes out of the call expression itself, so a caller that drops the future still
  // sees it.
  EXPECT_THROW(unawaited(navigator.pushNamed("/nowhere")), std::invalid_argument);
  // Home and "/about" make two; the refused name has left nothing on the stack.
  EXPECT_EQ(navigator.depth(), 2u);
}

// Waits for a page's result while holding shared references in its coroutine frame, so the
// witness's use count tells whether that frame still exists. The flag is taken by reference and
// must outlive the coroutine.
Future<std::optional<int>> awaitPage(Future<std::optional<int>> page, std::shared_ptr<int> witness, bool& resumed) {
  auto keep = witness;
  auto value = co_await std::move(page);
  resumed = true;
  co_return value;
}

TEST(NavigatorNames, WhoWaitsForARouteStillOpenWhenTheNavigatorGoesIsFreedNotResumed) {
  WidgetTester tester;
  GlobalKey key;
  tester.pumpWidget(Navigator({.home = [](BuildContext&) -> WidgetRef { return Text("home"); }, .key = key}));
  auto witness = std::make_shared<int>(0);
  bool resumed = false;
  auto page = std::make_shared<PageRoute>([](BuildContext&) -> WidgetRef { return Text("page"); });
  auto waiting = awaitPage(key.currentState<NavigatorState>()->push<int>(page), witness, resumed);
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.any(find::text("page")));
  // Replacing the whole tree removes the navigator while the page is still open and its result is
  // still awaited.
  tester.pumpWidget(Text("elsewhere"));
  // Gives any resumption already queued on the loop a chance to run, so the flag is not checked
  // too early.
  tester.loop().runUntilIdle();
  EXPECT_FALSE(resumed);
  // The one remaining reference is the test's own; the parameter and the local copy in the
  // coroutine have gone.
  EXPECT_EQ(witness.use_count(), 1) << "the waiting coroutine is destroyed, releasing its locals";
  // The outer future does not stay pending: it completes with a cancellation, which get() throws.
  ASSERT_TRUE(waiting.isCompleted());
  EXPECT_THROW(waiting.get(), CancelledException);
}

class MessageLanes : public ::testing::Test {
 protected:
  void SetUp() override {
    tester.pumpWidget(MaterialApp({.home = [](BuildContext&) -> WidgetRef { return Text("page"); }}));
  }
  // Looks the messenger up from the page's text, so that text must be on screen whenever a test
  // calls this.
  ScaffoldMessengerState& messenger() { return ScaffoldMessenger::of(tester.element(find::text("page"))); }
  bool shows(const std::string& text) { return tester.any(find::text(text)); }
  WidgetTester tester;
};

// Replacing drops the bar on show but leaves the queue alone. The count covers waiting bars only,
// so it is 1 here, and "waiting" gets its turn once the 2000 milliseconds of "now" are over.
TEST_F(MessageLanes, ReplaceShowsAtOnceAheadOfTheWaitingOnes) {
  messenger().showSnackBar({.content = Text("first"), .duration = milliseconds(3000)});
  messenger().showSnackBar({.content = Text("waiting"), .duration = milliseconds(3000)});
  messenger().replaceSnackBar({.content = Text("now"), .duration = milliseconds(2000)});
  tester.pump();
  EXPECT_TRUE(shows("now"));
  EXPECT_FALSE(shows("first"));
  EXPECT_EQ(messenger().queuedSnackBars(), 1u);
  tester.pump(milliseconds(2000));
  EXPECT_TRUE(shows("waiting"));
}

// Snack bars and banners are kept apart: clearing empties the first kind, shown and queued, while
// the banner has no expiry here and goes only when hidden.
TEST_F(MessageLanes, ClearAndShowDropsEveryOtherBarButNotTheBanner) {
  messenger().showMaterialBanner({.content = Text("banner")});
  messenger().showSnackBar({.content = Text("first")});
  messenger().showSnackBar({.content = Text("waiting")});
  messenger().clearAndShowSnackBar({.content = Text("alone"), .duration = milliseconds(3000)});
  tester.pump();
  EXPECT_TRUE(shows("alone"));
  EXPECT_TRUE(shows("banner"));
  EXPECT_EQ(messenger().queuedSnackBars(), 0u);
  tester.pump(milliseconds(3000));
  EXPECT_FALSE(shows("alone"));
  EXPECT_FALSE(messenger().showingSnackBar());
  EXPECT_TRUE(messenger().showingMaterialBanner()) << "the banner stays until hidden";
  messenger().hideCurrentMaterialBanner();
  tester.pump();
  EXPECT_FALSE(shows("banner"));
}

TEST(MessageBars, StandAboveAPagesBottomNavigationBarAndComeBackDownWhenItGoes) {
  WidgetTester tester({400, 600});
  tester.pumpWidget(MaterialApp({.home = [](BuildContext&) -> WidgetRef { return Scaffold({.body = Text("home")}); }}));
  unawaited(Navigator::of(tester.element(find::text("home"))).pushRoute(std::make_shared<PageRoute>([](BuildContext&) {
    return WidgetRef(Scaffold({.body = Text("tabbed"), .bottomNavigationBar = SizedBox({std::nullopt, 72.0, Text("tabs")})}));
  })));
  tester.pumpAndSettle();
  // Used again after the tabbed page is popped, so it relies on the messenger living above the
  // pages and not inside one.
  ScaffoldMessengerState& host = ScaffoldMessenger::of(tester.element(find::text("tabbed")));
  host.showSnackBar({.content = Text("Saved")});
  tester.pump();
  EXPECT_EQ(host.bottomInset(), 72);
  // The view is 600 high and the navigation bar takes 72, so with a further gap of 16 the bar must
  // end at 512 or higher up.
  EXPECT_LE(tester.rectOf(find::text("Saved")).bottom(), 600 - 72 - 16);

  Navigator::of(tester.element(find::text("tabbed"))).pop();
  tester.pump();
  EXPECT_EQ(host.bottomInset(), 0) << "a page without a bar puts the bars back down";
}

}  // namespace
}  // namespace toolkit
