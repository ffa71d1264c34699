// The window answers while the preference file's save is held on its worker (a slow disk, a
// scanner holding the file): the product's own store over a real file, its save held in the seam.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/lib/shell/app_harness.h"
#include "tests/support/held_save.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using toolkit::Key;
using toolkit::find::byKey;

TEST(SlowDisk, AClickATabSwitchAndAFrameAreAnsweredWhileASaveIsHeld) {
  FixtureWorld world;
  const std::filesystem::path file = world.folder() / "roaming" / "Quorvel" / "preferences.json";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << R"({"quorvel_locale_code":"en","onboarding_choice_done":true})";
  quorvel_test::HeldSave held;
  const std::shared_ptr<platform::FilePreferenceStore> store = openFilePreferences(file, held.hook());
  RunningApp app(world, environmentOver(world, store));
  ThemeProvider& theme = app.read<ThemeProvider>();
  const toolkit::ThemeMode before = theme.mode();

  held.hold();
  app.tester.tap(byKey(Key("theme-toggle")));
  app.tester.pump();
  ASSERT_TRUE(held.waitUntilHeld()) << "the click's save began";
  const toolkit::ThemeMode toggled = theme.mode();
  EXPECT_NE(toggled, before);

  // Meanwhile: a click whose change is saved too, a tab switch and the frames that show them.
  app.tester.tap(byKey(Key("theme-toggle")));
  app.tester.pump();
  EXPECT_NE(theme.mode(), toggled) << "the second click was answered";
  app.tester.tap(byKey(Key("root-tab-" + std::to_string(RootTabsScreenState::kSettingsTab))));
  app.tester.pump();
  app.tester.pump(std::chrono::milliseconds(500));  // the frames of the switch, drawn
  EXPECT_EQ(app.shell().currentIndex(), RootTabsScreenState::kSettingsTab);
  EXPECT_TRUE(app.tester.any(byKey(Key("settings-open-tun")))) << "the settings tab is drawn";
  EXPECT_FALSE(held.releasedByBound()) << "the window waited for the held save";

  held.release();
  const std::string newest = theme.mode() == toolkit::ThemeMode::dark ? "dark" : "light";
  // Saves go one at a time: once a later change of the test's own is saved, so is every earlier
  // one. The file is read only then, never while a save replaces it (Windows refuses to replace a
  // file another handle holds open).
  toolkit::Future<void> later = store->setString("slow_disk_test_mark", "saved");
  ASSERT_TRUE(app.tester.loop().runUntil([&] { return later.isCompleted(); })) << "the saves ended";
  ASSERT_FALSE(later.hasError());
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find(":\"" + newest + "\""), std::string::npos) << "the newest choice reaches the file: " << text;
  app.settle();
}

}  // namespace
}  // namespace app::testing
