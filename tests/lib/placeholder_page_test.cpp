/*
 * Drives the placeholder page through a widget tester and checks its click counter, language,
 * theme switch and reaction to the application's lifecycle. Locale and close callback go in
 * through the app's options, while the system brightness comes from the media data. That data is
 * therefore set before the widget is pumped.
 */
#include <gtest/gtest.h>

#include "lib/shell/placeholder_page.h"
#include "toolkit/material/theme.h"
#include "toolkit/testing/widget_tester.h"

namespace app {
namespace {

using namespace toolkit;

// Reads the surface colour of the theme in force at the press button, so it follows the switch as
// well as the system. The button must be on the page, since front() needs a match.
Color ScaffoldColour(WidgetTester& tester) {
  return Theme::of(*tester.findAll(find::byKey(Key("placeholder-press"))).front()).colorScheme.surface;
}

TEST(PlaceholderPageTest, ThePressButtonCountsAndTheSwitchOverridesTheSystemTheme) {
  struct Case {
    Locale locale;
    Brightness system;
    const char* clicked;
  };
  const Case cases[] = {
      {{"en", "US"}, Brightness::light, "Clicks: 2"},
      {{"ru", "RU"}, Brightness::dark, "Нажатий: 2"},
      {{"de", "DE"}, Brightness::light, "Clicks: 2"},  // unsupported: English
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.tag());
    WidgetTester tester;
    MediaQueryData media = tester.binding().mediaQuery();
    media.platformBrightness = c.system;
    tester.setMediaQuery(media);
    tester.pumpWidget(PlaceholderApp({.platformLocale = c.locale}));
    // Kept from before the switch is touched, to compare with the colour after it.
    const Color systemSurface = ScaffoldColour(tester);
    EXPECT_EQ(systemSurface, (c.system == Brightness::dark ? ThemeData::dark() : ThemeData::light()).colorScheme.surface);
    EXPECT_EQ(tester.isChecked(find::byKey(Key("placeholder-dark"))), c.system == Brightness::dark);

    tester.tap(find::byKey(Key("placeholder-press")));
    tester.tap(find::byKey(Key("placeholder-press")));
    tester.pumpAndSettle();
    EXPECT_EQ(tester.textOf(find::byKey(Key("placeholder-clicks"))), c.clicked);

    tester.tap(find::byKey(Key("placeholder-dark")));
    tester.pumpAndSettle();
    EXPECT_NE(ScaffoldColour(tester), systemSurface) << "the switch picks the other theme";
    // The switch starts at the system's brightness, so one tap turns it on under a light system
    // and off under a dark one.
    EXPECT_EQ(tester.isChecked(find::byKey(Key("placeholder-dark"))), c.system != Brightness::dark);
  }
}

TEST(PlaceholderPageTest, DetachedAsksToCloseOnceOtherStatesDoNot) {
  WidgetTester tester;
  int closes = 0;
  tester.pumpWidget(PlaceholderApp({.closeApplication = [&] { ++closes; }}));
  tester.binding().handleAppLifecycleStateChanged(AppLifecycleState::inactive);
  EXPECT_EQ(closes, 0);
  tester.binding().handleAppLifecycleStateChanged(AppLifecycleState::detached);
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace app
