// The themes and the theme state.
#include <gtest/gtest.h>

#include "lib/ui/screens/home_connect_button.h"
#include "lib/ui/theme/app_theme.h"
#include "lib/ui/widgets/server_grid_item.h"
#include "tests/lib/shell/app_harness.h"
#include "toolkit/material/colors.h"
#include "toolkit/material/material_app.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/text_field.h"
#include "toolkit/testing/widget_tester.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using toolkit::Color;
using toolkit::ThemeMode;

// Shared setup for the provider tests: an in-memory store, a loop the tests drive by hand, and
// records of what the provider logs and how often it notifies. Nothing asynchronous is expected to
// finish until a test runs the loop, so a test can look at the state both before and after a load
// or a write ends.
class ThemeState : public ::testing::Test {
 protected:
  // Builds the provider over whatever store points to at that moment, so a test that swaps the
  // store must do it first. Loading is still under way on return; run the loop before relying on
  // the stored mode. Both callbacks capture the fixture, so the provider must not outlive the
  // test.
  std::shared_ptr<ThemeProvider> make() {
    auto provider = std::make_shared<ThemeProvider>(SharedPreferences::of(store),
                                                    [this](const std::string& line) { logged.push_back(line); });
    provider->addListener([this] { ++notifications; });
    return provider;
  }
  // Writes straight to the store, past the provider, as if an earlier run had left the value
  // there. The loop runs before get() so that the result is there to take.
  void put(const std::string& value) {
    auto written = store->setString(kThemeModeKey, value);
    loop.runUntilIdle();
    written.get();
  }
  // Reads the store itself rather than the provider, so a check on it proves that the choice was
  // written and not just held in memory.
  std::optional<std::string> stored() {
    auto value = store->getString(kThemeModeKey);
    loop.runUntilIdle();
    return value.get();
  }
  // Declared first and so destroyed last, after the store.
  toolkit::VirtualTimeLoop loop;
  std::shared_ptr<platform::InMemoryPreferenceStore> store = std::make_shared<platform::InMemoryPreferenceStore>();
  std::vector<std::string> logged;
  int notifications = 0;
};

TEST_F(ThemeState, TheStoredModeIsTakenOnlyWhenItIsExactlyOneOfTheThree) {
  // Matching is exact: "Dark" with a capital falls back to system, just as an empty or an absent
  // value does.
  const std::pair<std::optional<std::string>, ThemeMode> cases[] = {
      {"dark", ThemeMode::dark},   {"light", ThemeMode::light}, {"system", ThemeMode::system},
      {"Dark", ThemeMode::system}, {"", ThemeMode::system},     {std::nullopt, ThemeMode::system}};
  for (const auto& [value, mode] : cases) {
    // Each case needs an empty store of its own, or the last case, which puts nothing, would read
    // the value left by the one before it. The swap has to come before put() and make(), which
    // both use it.
    store = std::make_shared<platform::InMemoryPreferenceStore>();
    if (value) put(*value);
    auto provider = make();
    // The loop has not run since make(), so this sees the starting mode even where "dark" is
    // already stored.
    EXPECT_EQ(provider->mode(), ThemeMode::system) << "until the stored value is read";
    loop.runUntilIdle();
    EXPECT_TRUE(provider->loaded().isCompleted());
    EXPECT_EQ(provider->mode(), mode) << value.value_or("<none>");
  }
}

TEST_F(ThemeState, ToggleGoesSystemToDarkToLightAndTheSameModeAgainDoesNothing) {
  auto provider = make();
  loop.runUntilIdle();
  // The store is empty here, so the walk starts from system: the first toggle gives dark, the
  // second light.
  auto toggled = provider->toggleTheme();
  loop.runUntilIdle();
  toggled.get();
  EXPECT_EQ(provider->mode(), ThemeMode::dark);
  EXPECT_EQ(stored(), "dark");
  toggled = provider->toggleTheme();
  loop.runUntilIdle();
  EXPECT_EQ(provider->mode(), ThemeMode::light);
  EXPECT_EQ(stored(), "light");
  // The two toggles above have already written and notified, so the counts are taken here and
  // compared as differences.
  const int writes = store->writes();
  const int seen = notifications;
  auto same = provider->setTheme(ThemeMode::light);
  loop.runUntilIdle();
  EXPECT_EQ(store->writes(), writes);
  EXPECT_EQ(notifications, seen);
}

TEST_F(ThemeState, AStoredModeReadAfterTheUsersChoiceIsDropped) {
  // The store opens only later, so the load is still under way when the user chooses.
  toolkit::Completer<std::shared_ptr<platform::PreferenceStore>> opening;
  // The preferences open through a future that stays pending until the test completes it, which
  // holds the provider's load back for as long as needed.
  auto preferences = std::make_shared<SharedPreferences>([opening] { return opening.future(); });
  // This goes to the store directly, which works although the preferences over it are not open
  // yet. It is the value the late load will find.
  put("light");
  ThemeProvider provider(preferences);
  auto chosen = provider.setTheme(ThemeMode::dark);
  // Checked before the loop runs: the choice shows at once, without waiting for the store to open.
  EXPECT_EQ(provider.mode(), ThemeMode::dark);
  // Opening the store lets both the pending load and the pending write go on. The mode must stay
  // dark although "light" was stored first, and the write must not be lost for having been asked
  // for early.
  opening.complete(store);
  loop.runUntilIdle();
  EXPECT_TRUE(provider.loaded().isCompleted());
  EXPECT_EQ(provider.mode(), ThemeMode::dark);
  EXPECT_EQ(stored(), "dark");
}

TEST_F(ThemeState, AFailingWriteReachesTheCallerAfterTheModeChanged) {
  auto provider = make();
  loop.runUntilIdle();
  // Set only after the load has ended, so the write of the choice is the operation that fails.
  store->failWrites("read-only");
  auto set = provider->setTheme(ThemeMode::dark);
  loop.runUntilIdle();
  EXPECT_EQ(provider->mode(), ThemeMode::dark);
  // One notification, for the change of mode. The load of an empty store adds none, and the failed
  // write neither adds one nor turns the mode back.
  EXPECT_EQ(notifications, 1);
  EXPECT_TRUE(set.hasError());
}

TEST(ThemeRestart, AToggledThemeIsKeptAcrossARestart) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "returning");
  {
    // The inner block ends the first app before the second starts, so the second can learn the
    // mode only from what the shared world keeps.
    RunningApp first(world);
    EXPECT_EQ(first.read<ThemeProvider>().mode(), ThemeMode::system);
    first.tester.tap(toolkit::find::text("Settings"));
    first.settle();
    first.tester.tap(toolkit::find::byKey(toolkit::Key("theme-toggle")).first());
    first.settle();
    EXPECT_EQ(first.read<ThemeProvider>().mode(), ThemeMode::dark);
  }
  RunningApp second(world);
  EXPECT_EQ(second.read<ThemeProvider>().mode(), ThemeMode::dark);
  // Looks at the theme the page actually receives, not just at the provider's mode; the colour is
  // the dark theme's background.
  const toolkit::ThemeData& shown = toolkit::Theme::of(second.anyPage());
  EXPECT_EQ(shown.scaffoldBackgroundColor, Color(0xFF0E0A12));
}

// Text stands out from what it is drawn on by 4.5:1, icons and the parts of controls by 3:1, in
// the pairs the screens use.
TEST(AppThemes, TextsAndIconsStandOutFromWhatTheyAreDrawnOn) {
  for (const toolkit::ThemeData* theme : {&AppTheme::lightTheme(), &AppTheme::darkTheme()}) {
    const toolkit::ColorScheme& c = theme->colorScheme;
    const bool light = theme->brightness() == toolkit::Brightness::light;
    using toolkit::alphaBlend;
    // Translucent layers are flattened first, since contrast is measured between two solid
    // colours. In the light theme the surface is already white, so 4% white over it leaves it
    // white.
    const Color tile = alphaBlend(toolkit::Colors::white.withOpacity(0.04), c.surface);
    // Laid over the tile, not the bare surface, so the order of these two lines matters.
    const Color selectedTile = alphaBlend(c.primary.withOpacity(0.18), tile);
    const Color activeCard = alphaBlend(c.primary.withOpacity(0.06), theme->cardColor);
    // A chip's background is 12% of its own text colour over the card, so changing a status colour
    // moves both sides of the comparison.
    auto chipOn = [&](Color status) { return alphaBlend(status.withOpacity(0.12), theme->cardColor); };
    struct Pair {
      const char* what;
      Color foreground, background;
      double least;
    };
    // The hint style and the fill colour are dereferenced here, so both themes must set them.
    // Muted text on the page background appears twice, with 3 and with 4.5; the stricter bound is
    // the one that decides.
    const Pair pairs[] = {
        {"favourite star's outline on a server tile", c.onSurfaceVariant, c.surface, 3},
        {"partner page's available amount", AppTheme::tertiaryText(*theme), theme->cardColor, 4.5},
        {"support error strip's text", c.onErrorContainer, c.errorContainer, 4.5},
        {"support error strip's refresh button", c.onErrorContainer, c.errorContainer, 4.5},
        {"support error strip's icon", c.error, c.errorContainer, 3},
        {"trial button's label", c.onPrimaryContainer, c.primaryContainer, 4.5},
        {"segmented button's unselected label", theme->segmentedButtonTheme.foregroundColor.value_or(c.onSurface),
         theme->cardColor, 4.5},
        {"fast latency on a server tile", latencyColor(50, *theme), tile, 4.5},
        {"fast latency on the selected tile", latencyColor(50, *theme), selectedTile, 4.5},
        {"middling latency on the selected tile", latencyColor(150, *theme), selectedTile, 4.5},
        {"slow latency on the selected tile", latencyColor(500, *theme), selectedTile, 4.5},
        {"connect button's \"Inactive\"", AppTheme::mutedText(*theme), c.background, 3},
        {"subscription address on a card", AppTheme::mutedText(*theme), theme->cardColor, 4.5},
        {"\"Updated:\" on the active subscription's card", AppTheme::mutedText(*theme), activeCard, 4.5},
        {"details labels", AppTheme::mutedText(*theme), theme->cardColor, 4.5},
        {"add-configuration hint on the page", AppTheme::mutedText(*theme), c.background, 4.5},
        {"grey line on the selected tile", AppTheme::mutedText(*theme), selectedTile, 4.5},
        {"\"Active\" chip", AppTheme::positiveText(*theme), chipOn(AppTheme::positiveText(*theme)), 4.5},
        {"\"Inactive\" chip", AppTheme::negativeText(*theme), chipOn(AppTheme::negativeText(*theme)), 4.5},
        {"a field's hint", theme->inputDecorationTheme.hintStyle->color, *theme->inputDecorationTheme.fillColor, 4.5},
        {"connected server card's heading", AppTheme::positiveText(*theme),
         alphaBlend(kConnectedColor.withOpacity(0.10), c.surface), 4.5},
    };
    for (const Pair& pair : pairs) {
      // A failing pair does not stop the loop, so one run names every pair that falls short, with
      // its brightness.
      EXPECT_GE(toolkit::contrastRatio(pair.foreground, pair.background), pair.least)
          << pair.what << (light ? " (light)" : " (dark)");
    }
  }
}

// A field draws its hint in the theme's hint style, so the hint stands out from the field's fill.
TEST(AppThemes, AFieldsHintStandsOutFromTheFieldsFill) {
  for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    toolkit::WidgetTester tester;
    tester.pumpWidget(toolkit::MaterialApp(
        {.theme = AppTheme::lightTheme(),
         .darkTheme = AppTheme::darkTheme(),
         .themeMode = mode,
         .home = [](toolkit::BuildContext&) -> toolkit::WidgetRef {
           return toolkit::Scaffold({.body = toolkit::TextField({.decoration = {.hintText = "vmess://"}})});
         }}));
    // Must follow the same mode as the app above, or the hint would be measured against the other
    // theme's fill.
    const toolkit::ThemeData& theme = mode == ThemeMode::light ? AppTheme::lightTheme() : AppTheme::darkTheme();
    // Takes the colour from the paragraph as rendered, so a field that ignored the theme's hint
    // style would be caught. The cast gives null for another kind of render object, hence the
    // assertion before it is used.
    const auto* hint = dynamic_cast<const toolkit::RenderParagraph*>(
        tester.element(toolkit::find::text("vmess://")).renderObject());
    ASSERT_NE(hint, nullptr);
    EXPECT_GE(toolkit::contrastRatio(hint->style.color, *theme.inputDecorationTheme.fillColor), 4.5)
        << (mode == ThemeMode::light ? "light" : "dark");
  }
}

TEST(AppThemes, BrandOverridesOnTheSeedsSchemeAndComponentStyles) {
  const toolkit::ThemeData& light = AppTheme::lightTheme();
  const toolkit::ThemeData& dark = AppTheme::darkTheme();
  EXPECT_EQ(light.colorScheme.primary, Color(0xFFFF4FA3));
  EXPECT_EQ(dark.colorScheme.primary, Color(0xFFFF4FA3));
  EXPECT_EQ(light.colorScheme.background, Color(0xFFFFF6FB));
  EXPECT_EQ(dark.colorScheme.background, Color(0xFF0E0A12));
  EXPECT_EQ(light.scaffoldBackgroundColor, light.colorScheme.background);
  EXPECT_EQ(light.colorScheme.surface, Color(0xFFFFFFFF));
  EXPECT_EQ(dark.colorScheme.surface, Color(0xFF17101D));
  EXPECT_EQ(dark.colorScheme.inversePrimary, Color(0xFFFF7BBD));
  EXPECT_EQ(light.colorScheme.onTertiary, Color(0xFFFFFFFF));
  EXPECT_EQ(light.cardColor, Color(0xFFFFFFFF));
  EXPECT_EQ(dark.cardColor, Color(0xFF1B1220));
  EXPECT_EQ(light.fontFamily, "Inter");
  EXPECT_EQ(light.fontFamilyFallback.front(), "Segoe UI Emoji");
  EXPECT_EQ(light.textTheme.displayLarge.fontWeight, 800);
  EXPECT_DOUBLE_EQ(light.textTheme.titleLarge.height, 1.2);
  EXPECT_EQ(light.textTheme.labelLarge.color, Color(0xFFFFFFFF));
  EXPECT_EQ(light.cardTheme.elevation, 4);
  EXPECT_EQ(dark.cardTheme.elevation, 0);
  EXPECT_EQ(light.cardTheme.radius, 20);
  EXPECT_EQ(light.inputDecorationTheme.fillColor, Color(0xFFF0F8FF));
  EXPECT_EQ(dark.inputDecorationTheme.fillColor, Color(0xFF1A243D));
  // Seed-generated roles differ between the brightnesses, the brand's do not.
  EXPECT_NE(light.colorScheme.secondaryContainer, dark.colorScheme.secondaryContainer);
  // Only the difference is checked for these two roles, so their exact values are not pinned.
  EXPECT_NE(light.colorScheme.onSurfaceVariant, dark.colorScheme.onSurfaceVariant);
}

}  // namespace
}  // namespace app::testing
