// Every dialog and bottom sheet dims the whole window, the tab bar too, whichever stack it was
// asked for from.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/lib/shell/app_harness.h"
#include "toolkit/material/navigator.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using toolkit::Key;
using toolkit::find::byKey;

constexpr toolkit::Size kWindow{480, 1800};

// One modal and the road to it: the fixture state that makes it reachable, the tab to be on before
// `open` runs, and the key that proves it opened.
struct Modal {
  const char* name;
  const char* state;
  int tab;
  std::function<void(RunningApp&)> open;
  const char* shown;  // a key inside the dialog or sheet
};

void tapKey(RunningApp& app, const char* key) {
  app.tester.tap(byKey(Key(key)));
  app.settle();
}

TEST(ModalBarrier, CoversTheWholeWindowWhereverTheModalWasAskedFor) {
  const Modal modals[] = {
      {"Telegram sign-in", "signed-out", RootTabsScreenState::kProfileTab,
       [](RunningApp& app) { tapKey(app, "profile-sign-in-telegram"); }, "telegram-login-dialog"},
      {"account devices", "signed-in", RootTabsScreenState::kProfileTab,
       [](RunningApp& app) { tapKey(app, "profile-devices"); }, "profile-devices-sheet"},
      {"process picker", "settings", RootTabsScreenState::kSettingsTab,
       [](RunningApp& app) {
         tapKey(app, "settings-open-app-routing");
         // Several widgets may carry this key, so the first match is pressed.
         app.tester.tap(byKey(Key("app-rule-pick")).first());
         app.settle();
       },
       "process-picker-search"},
      {"home add sheet", "home-grid", RootTabsScreenState::kHomeTab, [](RunningApp& app) { tapKey(app, "home-add"); },
       "home-sheet-config"},
  };
  for (const Modal& modal : modals) {
    SCOPED_TRACE(modal.name);
    FixtureWorld world;
    fixtures::applyFixtureState(world, "returning");
    fixtures::applyFixtureState(world, modal.state);
    RunningApp app(world);
    // The barrier is measured against this size further down, so it is set before anything is
    // opened.
    app.tester.setSurfaceSize(kWindow);
    app.letHomeRefreshPass();
    app.shell().onTabTapped(modal.tab);
    app.settle();
    modal.open(app);
    ASSERT_TRUE(app.tester.any(byKey(Key(modal.shown))));

    // The last match is taken in case more than one barrier is present. The rectangle is in window
    // coordinates, so a barrier that belonged to a tab's own area would show up as an offset or a
    // smaller size: ending above a bar 72 high, it would measure 1728 instead of 1800.
    const toolkit::Rect barrier = app.tester.element(byKey(Key("modal-barrier")).last()).renderObject()->globalRect();
    EXPECT_EQ(barrier.left, 0);
    EXPECT_EQ(barrier.top, 0);
    EXPECT_EQ(barrier.width, kWindow.width);
    EXPECT_EQ(barrier.height, kWindow.height) << "the tab bar stays undimmed";

    // A press on the tab bar reaches the barrier, never the tabs beneath it.
    const int tab = app.shell().currentIndex();
    // The pressed tab must differ from the current one, or an unchanged index would prove nothing:
    // from Home it is Settings, from any other tab it is Home.
    const int other = tab == RootTabsScreenState::kHomeTab ? RootTabsScreenState::kSettingsTab : RootTabsScreenState::kHomeTab;
    app.tester.tap(byKey(Key("root-tab-" + std::to_string(other))));
    app.settle();
    EXPECT_EQ(app.shell().currentIndex(), tab);
  }
}

}  // namespace
}  // namespace app::testing
