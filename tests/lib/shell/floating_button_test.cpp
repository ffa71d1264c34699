// The floating buttons of the pages that have one cover none of the page's controls: neither as
// the page first shows, nor with its list scrolled to the end, nor while a message shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lib/ui/screens/subscription_screen.h"
#include "tests/lib/shell/app_harness.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/testing/cover_checks.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using toolkit::Key;
using toolkit::find::byKey;

// The main window's size.
constexpr toolkit::Size kWindow{450, 700};

struct Page {
  const char* name;
  const char* state;
  std::function<void(RunningApp&)> open;
  const char* button;
};

void tapKey(RunningApp& app, const char* key) {
  app.tester.tap(byKey(Key(key)));
  app.settle();
}

void openSettingsPage(RunningApp& app, const char* card) {
  app.shell().onTabTapped(RootTabsScreenState::kSettingsTab);
  app.settle();
  tapKey(app, card);
}

// What the page's floating buttons cover, by the rule the screens gallery checks.
std::string covered(RunningApp& app) {
  const toolkit::ScreenParts screen = toolkit::readScreen(*app.tester.binding().rootElement());
  if (screen.floatingButtons.empty()) return "no floating button on the page";
  std::string found;
  for (const std::string& finding : toolkit::floatingButtonsOverControls(screen)) found += finding + "\n";
  return found;
}

TEST(FloatingButton, CoversNoControlAtRestNorAtTheEndOfTheList) {
  const Page pages[] = {
      {"home", "home-grid", [](RunningApp&) {}, "home-add"},
      {"subscriptions", "subscriptions",
       [](RunningApp& app) {
         toolkit::unawaited(app.shell().navigatorKey(RootTabsScreenState::kHomeTab).currentState<toolkit::NavigatorState>()->pushRoute(
             std::make_shared<toolkit::MaterialPageRoute>([](toolkit::BuildContext&) -> toolkit::WidgetRef { return SubscriptionScreen(); })));
         app.settle();
       },
       "subscriptions-add"},
      {"app routing", "settings", [](RunningApp& app) { openSettingsPage(app, "settings-open-app-routing"); },
       "app-routing-add"},
      {"site routing", "settings", [](RunningApp& app) { openSettingsPage(app, "settings-open-site-routing"); },
       "site-routing-add"},
  };
  for (const char* language : {"en", "ru"}) {
    for (const Page& page : pages) {
      SCOPED_TRACE(std::string(page.name) + ", " + language);
      FixtureWorld world;
      world.platformLocale = {language, ""};
      fixtures::applyFixtureState(world, "returning");
      fixtures::applyFixtureState(world, page.state);
      RunningApp app(world);
      app.tester.setSurfaceSize(kWindow);
      app.letHomeRefreshPass();
      page.open(app);
      ASSERT_TRUE(app.tester.any(byKey(Key(page.button))));
      EXPECT_EQ(covered(app), "") << "at rest";

      const toolkit::Offset middle{kWindow.width / 2, kWindow.height / 2};
      for (int i = 0; i < 10; ++i) app.tester.scrollWheelAt(middle, {0, 2000});
      app.settle();
      EXPECT_EQ(covered(app), "") << "at the end of the list";

      // A message lifts the button above itself; the page's list ends above the lifted button.
      for (int i = 0; i < 10; ++i) app.tester.scrollWheelAt(middle, {0, -2000});
      app.settle();
      toolkit::ScaffoldMessenger::of(app.tester.element(byKey(Key(page.button))))
          .showSnackBar({.content = toolkit::Text("Saved"), .kind = toolkit::SnackBarKind::done});
      app.tester.pump(std::chrono::milliseconds(500));
      EXPECT_EQ(covered(app), "") << "while a message shows";
    }
  }
}

}  // namespace
}  // namespace app::testing
