// Runs the whole application headlessly on virtual time over a fixture world.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/account/auth_provider.h"
#include "lib/engine/xray_provider.h"
#include "lib/ui/app/main.h"
#include "lib/ui/providers/theme_provider.h"
#include "lib/ui/screens/root_tabs_screen.h"
#include "tests/lib/fixtures/fixture_states.h"
#include "platform/preferences.h"
#include "toolkit/async/virtual_time_loop.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/view/view_input.h"

namespace app::testing {

// The product's preference store over a real file, opened (on a loop of its own) before the
// application starts; `beforeReplace` runs in each of its saves.
inline std::shared_ptr<platform::FilePreferenceStore> openFilePreferences(
    const std::filesystem::path& file, platform::FilePreferenceStore::BeforeReplace beforeReplace = {}) {
  toolkit::VirtualTimeLoop loop;
  auto opened = platform::FilePreferenceStore::open(file, {}, std::move(beforeReplace));
  if (!loop.runUntil([&] { return opened.isCompleted(); })) throw std::runtime_error("the preferences did not open");
  return opened.get();
}

// The world's environment with `store` in place of its in-memory preferences.
inline AppEnvironment environmentOver(fixtures::FixtureWorld& world, std::shared_ptr<platform::PreferenceStore> store) {
  AppEnvironment environment = world.environment();
  environment.openPreferences = [store] { return toolkit::Future<std::shared_ptr<platform::PreferenceStore>>::value(store); };
  return environment;
}

class RunningApp {
 public:
  // `world` must outlive the application (declare it first).
  explicit RunningApp(fixtures::FixtureWorld& world) : RunningApp(world, world.environment()) {}
  RunningApp(fixtures::FixtureWorld& world, AppEnvironment environment) : world(world) {
    started = app::main(std::move(environment));
    settle();
  }
  // The application goes before the tester, so the hooks it put in place are taken out first.
  // A failed build or an uncaught error, which the application logs and goes on from, fails the
  // test unless the test expects it.
  ~RunningApp() {
    if (!expectErrors) {
      for (const std::string& line : logLines()) {
        if (line.find("] FrameworkError: ") != std::string::npos || line.find("] Zone error: ") != std::string::npos) {
          ADD_FAILURE() << "The application logged an error: " << line;
        }
      }
    }
    try {
      tester.binding().runApp(toolkit::SizedBox());
      tester.binding().drawFrame();
      tester.loop().runUntilIdle();
      // The plugin calls a test held, and those their answers lead to (the disconnect of the gone
      // root), end before the loop goes, so nothing is left waiting on them.
      for (int round = 0; round < kHeldAnswerRounds && world.plugin.answerHeld() > 0; ++round) {
        tester.loop().runUntilIdle();
      }
    } catch (...) {
    }
  }

  // Lets the start-up work and frames run to rest.
  void settle() {
    tester.loop().runUntilIdle();
    tester.pumpAndSettle();
  }
  // The home tab refreshes the active subscription at the start and shows its outcome for a few
  // seconds; the other tabs' own messages are looked at after that.
  void letHomeRefreshPass() {
    if (!read<XrayProvider>().activeSubscriptionId()) return;
    bool resultShown = false;
    for (int i = 0; i < 300; ++i) {
      const toolkit::SnackBar* bar = toolkit::ScaffoldMessenger::of(anyPage()).currentSnackBar();
      if (bar != nullptr && (bar->key == toolkit::Key("config-update-done") || bar->key == toolkit::Key("config-update-failed"))) {
        resultShown = true;
      }
      // Stops between two frames: the self-scrolling labels of the tiles are in a pause then, and
      // do not run on under the pages the test opens.
      if (resultShown && bar == nullptr && !tester.binding().hasScheduledFrame()) break;
      tester.pump(std::chrono::milliseconds(100));
      tester.loop().runUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    settle();
  }
  // The Escape key as the window gives it, and the frames after it.
  void pressEscape() {
    toolkit::ViewInputRouter input(tester.binding());
    QuorvelViewEvent escape{};
    escape.kind = kQuorvelViewKeyDown;
    escape.key = 0x1B;
    input.handle(escape);
    tester.pump();
    tester.pump(std::chrono::milliseconds(300));
  }
  bool rootRunning() { return tester.any(toolkit::find::byType<MyApp>()); }
  toolkit::Element& anyPage() { return tester.element(toolkit::find::byType<RootTabsScreen>()); }
  template <class T>
  T& read() {
    return anyPage().read<T>();
  }
  RootTabsScreenState& shell() { return tester.state<RootTabsScreenState>(toolkit::find::byType<RootTabsScreen>()); }
  std::vector<std::string> logLines() { return world.log->logs(); }
  // Whether some log line ends with `text` (after its time stamp).
  bool logged(const std::string& text) {
    for (const std::string& line : logLines()) {
      const auto stamp = line.find("] ");
      if (stamp != std::string::npos && line.substr(stamp + 2) == text) return true;
    }
    return false;
  }

  static constexpr int kHeldAnswerRounds = 20;

  fixtures::FixtureWorld& world;
  bool expectErrors = false;
  toolkit::WidgetTester tester{{480, 720}};
  toolkit::Future<void> started;
};

}  // namespace app::testing
