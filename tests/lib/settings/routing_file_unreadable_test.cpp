// Both routing screens over a settings file that is there but cannot be read: what they show,
// in the interface's language, and that nothing is offered or saved over the file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/lib/settings/settings_harness.h"

namespace app::testing {
namespace {

using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::text;
using toolkit::find::textContaining;

struct UnreadableCase {
  const char* name;
  const char* language;
  const char* card;     // the settings card that opens the screen
  const char* get;      // the plugin's read of the rules and its error code
  const char* code;
  const char* set;
  const char* addKey;   // the floating "Add rule" button
  const char* listKey;  // the list of rule cards
  const char* told;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

constexpr char kEnglish[] =
    "The settings could not be read: another program may be using the settings file, or access to it is refused. "
    "Nothing was changed.";
constexpr char kRussian[] =
    "Не удалось прочитать настройки: файл настроек может быть занят другой программой или доступ к нему запрещён. "
    "Ничего не изменено.";

const UnreadableCase kCases[] = {
    {"AppsInEnglish", "en", "settings-open-app-routing", "getProcessRouting", "PROCESS_ROUTING_ERROR",
     "setProcessRouting", "app-routing-add", "app-rules-list", kEnglish},
    {"AppsInRussian", "ru", "settings-open-app-routing", "getProcessRouting", "PROCESS_ROUTING_ERROR",
     "setProcessRouting", "app-routing-add", "app-rules-list", kRussian},
    {"SitesInEnglish", "en", "settings-open-site-routing", "getSiteRouting", "SITE_ROUTING_ERROR", "setSiteRouting",
     "site-routing-add", "site-rules-list", kEnglish},
    {"SitesInRussian", "ru", "settings-open-site-routing", "getSiteRouting", "SITE_ROUTING_ERROR", "setSiteRouting",
     "site-routing-add", "site-rules-list", kRussian},
};

class RoutingFileUnreadable : public SettingsHarness, public ::testing::WithParamInterface<UnreadableCase> {
 protected:
  void SetUp() override {
    const UnreadableCase& c = GetParam();
    world.platformLocale = {c.language, c.language == std::string("ru") ? "RU" : "US"};
    world.settings.settings.processRouting = {{"name", "chrome.exe", "proxy"}};
    world.settings.settings.siteRouting = {{"domain_suffix", {"example.com"}, "direct"}};
    start();
    tester().setSurfaceSize({480, 1400});
    settle();
  }
};

// The rules are unknown: no list (not even an empty one) stands as the user's, no raw failure
// text shows, and there is no "Add rule" whose save would replace the stored rules.
TEST_P(RoutingFileUnreadable, TellsSoInTheInterfacesLanguageAndOffersNoRules) {
  const UnreadableCase& c = GetParam();
  plugin().fail(c.get, c.code, "Failed to read settings file");
  open(c.card);
  EXPECT_TRUE(tester().any(text(c.told)));
  EXPECT_FALSE(tester().any(textContaining("PlatformException")));
  EXPECT_FALSE(tester().any(textContaining("Failed to read settings file")));
  EXPECT_FALSE(tester().any(byKey(Key(c.listKey))));
  EXPECT_FALSE(tester().any(byKey(Key(c.addKey))));
  pump(3000);
  EXPECT_EQ(calls(c.set), 0);

  // Once the file can be read again, a refresh shows its rules and the button.
  world.settings.install(world.plugin);
  tap("routing-refresh");
  EXPECT_TRUE(tester().any(byKey(Key(c.listKey))));
  EXPECT_TRUE(tester().any(byKey(Key(c.addKey))));
  EXPECT_FALSE(tester().any(text(c.told)));
}

INSTANTIATE_TEST_SUITE_P(Screens, RoutingFileUnreadable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::testing
