// The fixed-width texts of the screens (log lines, the configuration's details, share link and
// document, the subscription's address) measured by DirectWrite in the styles those screens draw
// them in, with the fonts shipped beside the program.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "lib/subscriptions/subscription_parser.h"
#include "lib/ui/screens/config_details_screen.h"
#include "lib/ui/screens/logs_screen.h"
#include "lib/ui/screens/subscription_details_screen.h"
#include "tests/lib/screens/screen_harness.h"
#include "tests/lib/screens/screen_seeds.h"
#include "toolkit/material/selectable_text.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"
#include "toolkit/windows/graphics/private_fonts.h"

namespace app::testing {
namespace {

using namespace toolkit;

class MonospaceScreensTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GE(windows::DWriteTextShaper::LoadPrivateFonts(windows::FontFilesIn(QUORVEL_SHIPPED_FONTS_DIR)), 1u)
        << "no fonts in " << QUORVEL_SHIPPED_FONTS_DIR;
  }
  void start() {
    seedSubscriptions(world, {seededSubscription("s-a", "Pasted", "https://a.quorvel.test/s", kOneLink)}, std::nullopt);
    app = std::make_unique<ScreenApp>(world, world.environment());
    app->tester.setSurfaceSize({480, 1600});
  }
  // The style of every selectable text on the page shown, as its paragraph draws it.
  std::vector<TextStyle> selectableStyles() {
    std::vector<TextStyle> styles;
    for (Element* element : app->tester.findAll(find::byType<SelectableText>())) {
      if (const RenderParagraph* paragraph = ScreenApp::paragraphIn(element->renderObject())) {
        styles.push_back(paragraph->style);
      }
    }
    return styles;
  }

  fixtures::FixtureWorld world;
  std::unique_ptr<ScreenApp> app;
};

TEST_F(MonospaceScreensTest, EveryCharacterOfTheFixedWidthTextsIsEquallyWide) {
  start();
  {
    std::ofstream out(world.paths->executableDir() / "quorvel.log", std::ios::binary | std::ios::trunc);
    out << "[2026-03-05 09:07:00] INFO - StartXray: core started\r\n";
  }
  const ProtocolConfigPtr config = SubscriptionParser::parseConfigLine(
      "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.52:443?security=tls#Amsterdam");
  ASSERT_TRUE(config);
  const Subscription subscription = app->read<XrayProvider>().subscriptions().at(0);
  const struct {
    const char* screen;
    std::function<WidgetRef()> page;
    std::size_t texts;  // its selectable texts: the details' rows, links, documents and log lines
  } cases[] = {
      {"log viewer", [] { return LogsScreen(); }, 1},
      {"configuration details", [config] { return ConfigDetailsScreen(config); }, 6},
      {"subscription details", [subscription] { return SubscriptionDetailsScreen(subscription); }, 1},
  };
  const windows::DWriteTextShaper& shaper = windows::DWriteTextShaper::shared();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    app->push(c.page);
    const std::vector<TextStyle> styles = selectableStyles();
    EXPECT_EQ(styles.size(), c.texts);
    for (const TextStyle& style : styles) {
      const double narrow = shaper.measure("iiii", style), wide = shaper.measure("MMMM", style);
      EXPECT_GT(narrow, 4 * style.fontSize * 0.4) << style.fontFamily;
      EXPECT_NEAR(narrow, wide, 0.01) << "\"" << style.fontFamily << "\" at " << style.fontSize
                                      << ": \"iiii\" and \"MMMM\" are not equally wide";
    }
    ASSERT_TRUE(app->tester.back());
    app->settle();
  }
}

}  // namespace
}  // namespace app::testing
