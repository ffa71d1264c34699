// Every message bar of the application has one design, in either theme: the same fill, border,
// shadow and corners, the same text colour, and a mark before the text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lib/ui/providers/theme_provider.h"
#include "lib/ui/widgets/settings_autosave.h"
#include "tests/lib/shell/app_harness.h"
#include "toolkit/material/icons.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::text;

// One way to bring up a bar: the fixture state the world needs, the steps that make the bar
// appear, and the exact text by which it is then found. The steps must return while the bar is
// still on screen, because its look is read straight afterwards.
struct Message {
  const char* name;
  const char* state;
  std::function<void(RunningApp&)> show;
  const char* text;
};

struct BarLook {
  toolkit::BoxDecoration decoration;
  toolkit::Color textColor;
  bool marked = false;
};

// Works outwards from the message text: the first Container found among its ancestors is taken as
// the bar, and the fill, text colour and mark are read relative to it. The text has to be on
// screen already.
BarLook lookOf(RunningApp& app, const char* message) {
  const toolkit::Finder shown = text(message);
  const auto& bar = app.tester.widget<toolkit::Container>(toolkit::find::ancestor(shown, toolkit::find::byType<toolkit::Container>()).first());
  BarLook look;
  look.decoration = bar.options.decoration.value_or(toolkit::BoxDecoration{});
  // A Container can carry its fill as a plain colour or inside its decoration. Folding the first
  // into the second lets bars built either way be compared by one field.
  if (bar.options.color) look.decoration.color = bar.options.color;
  look.textColor = toolkit::DefaultTextStyle::of(app.tester.element(shown)).color;
  const auto& explicitStyle = app.tester.widget<toolkit::Text>(shown).options.style;
  // A style set on the text itself wins over the inherited default, so the colour compared is the
  // one the text asks for.
  if (explicitStyle) look.textColor = explicitStyle->color;
  look.marked = app.tester.any(toolkit::find::descendant(toolkit::find::ancestor(shown, toolkit::find::byType<toolkit::Container>()).first(),
                                                         toolkit::find::byType<toolkit::Icon>()));
  return look;
}

TEST(MessageBars, HaveOneDesignInEitherTheme) {
  const Message messages[] = {
      {"settings saved", "settings",
       [](RunningApp& app) {
         app.shell().onTabTapped(RootTabsScreenState::kSettingsTab);
         app.settle();
         showSettingsMessage(toolkit::ScaffoldMessenger::of(app.anyPage()), "Settings saved");
         app.tester.pump();
       },
       "Settings saved"},
      {"home refresh", "home-grid",
       [](RunningApp& app) {
         app.tester.tap(byKey(Key("home-refresh")));
         // Waits for the refresh in steps of 100 ms, at most 50 of them, or 5 seconds of pumped
         // time. If the key never appears the loop just ends, and the check for the message text
         // reports the failure.
         for (int i = 0; i < 50 && !app.tester.any(byKey(Key("config-update-done"))); ++i) {
           app.tester.pump(std::chrono::milliseconds(100));
         }
       },
       "Configuration updated"},
  };
  for (const toolkit::ThemeMode mode : {toolkit::ThemeMode::light, toolkit::ThemeMode::dark}) {
    // The reference look starts empty for each theme, so bars are compared with each other within
    // a theme and never across light and dark.
    std::optional<BarLook> first;
    for (const Message& message : messages) {
      SCOPED_TRACE(std::string(message.name) + (mode == toolkit::ThemeMode::light ? ", light" : ", dark"));
      FixtureWorld world;
      fixtures::applyFixtureState(world, "returning");
      // Both states go into the world before the application is built on it, the common one first
      // and the message's own on top.
      fixtures::applyFixtureState(world, message.state);
      RunningApp app(world);
      auto themed = app.read<ThemeProvider>().setTheme(mode);
      app.letHomeRefreshPass();
      message.show(app);
      // Stops here when the bar is missing, since lookOf needs the text to exist.
      ASSERT_TRUE(app.tester.any(text(message.text)));
      const BarLook look = lookOf(app, message.text);
      EXPECT_TRUE(look.marked) << "no mark before the text";
      EXPECT_TRUE(look.decoration.color.has_value());
      EXPECT_FALSE(look.decoration.boxShadow.empty()) << "it stands over the page";
      // The first message has nothing to be compared with; it has passed the checks for mark, fill
      // and shadow and now becomes the reference.
      if (!first) {
        first = look;
        continue;
      }
      EXPECT_EQ(look.decoration.color, first->decoration.color);
      EXPECT_EQ(look.decoration.border, first->decoration.border);
      EXPECT_EQ(look.decoration.boxShadow, first->decoration.boxShadow);
      EXPECT_EQ(look.decoration.borderRadius, first->decoration.borderRadius);
      EXPECT_EQ(look.textColor, first->textColor);
    }
  }
}

}  // namespace
}  // namespace app::testing
