// The subscription details (cards, usage bar, set active) and the configuration details (the
// protocol's look, the shortened id, the share link and its copy, the stored document).
#include <gtest/gtest.h>

#include "lib/engine/xray_provider.h"
#include "lib/subscriptions/subscription_parser.h"
#include "lib/ui/screens/config_details_screen.h"
#include "lib/ui/screens/subscription_details_screen.h"
#include "lib/ui/shell/system_text_clipboard.h"
#include "tests/lib/screens/screen_harness.h"
#include "tests/lib/screens/screen_seeds.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/progress.h"
#include "toolkit/widgets/text_clipboard.h"

namespace app::testing {
namespace {

using namespace toolkit;
using find::byKey;
using find::byTooltip;
using find::text;

// Each test calls start first, because xray() and tester() use the app it creates.
class DetailsScreensTest : public ::testing::Test {
 protected:
  void start(std::vector<SeededSubscription> seeded = {}, std::optional<std::string> active = {}) {
    // The subscriptions are put into the world before the app is built on it, so they are there
    // when the app starts. Without an active id none of them is marked active.
    seedSubscriptions(world, std::move(seeded), active);
    app = std::make_unique<ScreenApp>(world, world.environment());
    app->tester.setSurfaceSize({480, 1600});
  }
  XrayProvider& xray() { return app->read<XrayProvider>(); }
  WidgetTester& tester() { return app->tester; }
  const Subscription& stored(const std::string& id) {
    for (const Subscription& s : xray().subscriptions())
      if (s.id == id) return s;
    // An id that was not seeded ends the test with a message naming it.
    throw std::logic_error("no subscription " + id);
  }
  void openDetails(const Subscription& subscription) {
    // The page's builder keeps its own copy of the subscription, so it does not depend on the
    // provider's list staying as it is.
    app->push([subscription] { return SubscriptionDetailsScreen(subscription); });
  }

  fixtures::FixtureWorld world;
  std::unique_ptr<ScreenApp> app;
};

TEST_F(DetailsScreensTest, WithoutTheServiceFiguresOnlyTheBasicAndServersCardsShow) {
  // Not the active one: the home tab would refresh that at the start, and the pasted link would
  // then be its only server.
  start({seededSubscription("s-a", "Pasted", "trojan://p@127.0.0.9:443#X", kTwoLinks)}, std::nullopt);
  // The address here is a share link rather than a web address, and no service figures were
  // seeded. The two cards built from such figures must therefore be absent, while the server count
  // still comes from the stored content.
  openDetails(stored("s-a"));
  EXPECT_TRUE(tester().any(text("Basic Information")));
  EXPECT_TRUE(tester().any(text("Servers")));
  EXPECT_FALSE(tester().any(text("User Information")));
  EXPECT_FALSE(tester().any(text("Traffic Information")));
  EXPECT_TRUE(tester().any(text("trojan://p@127.0.0.9:443#X")));
  EXPECT_TRUE(tester().any(text("March 05, 2026 09:07"))) << "the update time in the screen's one date form";
  EXPECT_TRUE(tester().any(text("2 servers available")));
}

// The share is used traffic over the limit: 1,5 GB of 10 GB gives 15.0% in green, and 12 GB of 10
// GB would be 120% but is held at 100.0% in red. An unlimited plan has no share, so it has no bar.
// The lifetime row disappears both for "0 B" and for an empty text.
TEST_F(DetailsScreensTest, TheUsageBarFollowsTheFiguresAndItsThreshold) {
  SubscriptionInfo texts = sampleInfo(12, "1,5 GB", "10 GB");
  SubscriptionInfo bytesWin = sampleInfo(12, "1,5 GB", "10 GB");
  // The texts still say 15%, but the byte counts give 9 of 10. Expecting 90.0% proves that the
  // counts are preferred when both are present.
  bytesWin.trafficUsedBytes = 9;
  bytesWin.trafficLimitBytes = 10;
  SubscriptionInfo unlimited = sampleInfo(12, "3 GB", "unlimited");
  unlimited.lifetimeTrafficUsed = "0 B";
  SubscriptionInfo over = sampleInfo(12, "12 GB", "10 GB");
  over.lifetimeTrafficUsed = "";
  start({seededSubscription("green", "Green", "https://a.quorvel.test/s", kOneLink, texts),
         seededSubscription("red", "Red", "https://b.quorvel.test/s", kOneLink, bytesWin),
         seededSubscription("none", "None", "https://c.quorvel.test/s", kOneLink, unlimited),
         seededSubscription("over", "Over", "https://d.quorvel.test/s", kOneLink, over)},
        "green");
  const struct {
    const char* id;
    const char* percent;  // "" : no bar
    Color color;
    bool lifetimeRow;
  } cases[] = {
      {"green", "15.0%", Colors::green, true},
      {"red", "90.0%", Colors::red, true},
      {"none", "", Colors::transparent, false},
      {"over", "100.0%", Colors::red, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    openDetails(stored(c.id));
    EXPECT_TRUE(tester().any(text("User Information")));
    EXPECT_TRUE(tester().any(text("Traffic Information")));
    // Without a limit the bar must be absent altogether, not drawn empty.
    if (*c.percent == '\0') {
      EXPECT_FALSE(tester().any(byKey(Key("traffic-usage-bar"))));
    } else {
      EXPECT_EQ(tester().textOf(byKey(Key("traffic-usage-percent"))), c.percent);
      const auto& bar = tester().widget<LinearProgressIndicator>(byKey(Key("traffic-usage-bar")));
      EXPECT_EQ(bar.options.color, c.color);
      EXPECT_EQ(bar.options.strokeWidth, 8);
    }
    EXPECT_EQ(tester().any(text("Lifetime Traffic")), c.lifetimeRow);
    ASSERT_TRUE(tester().back());
    app->settle();
  }
}

// Numbers take a decimal comma, and the percentage is calculated from the shown sizes: 12,40 of
// 50,00 is 24,8%.
TEST_F(DetailsScreensTest, DatesAndSizesInTheInterfacesLanguage) {
  SubscriptionInfo unlimited = sampleInfo(40);
  // The blanks around the status must not keep it from being recognised. It then replaces both the
  // days left and the expiry date, although sampleInfo supplied 40 days.
  unlimited.userStatus = " Unlimited ";
  SubscriptionInfo dated = sampleInfo(40);
  dated.isActive = false;
  // Set before start, because the app is built from this world's environment.
  world.platformLocale = {"ru", "RU"};
  start({seededSubscription("dated", "Dated", "https://a.quorvel.test/s", kOneLink, dated),
         seededSubscription("unlimited", "Forever", "https://b.quorvel.test/s", kOneLink, unlimited)},
        "dated");
  openDetails(stored("dated"));
  EXPECT_TRUE(tester().any(text("5 марта 2026"))) << "the expiry";
  EXPECT_TRUE(tester().any(text("5 марта 2026, 09:07"))) << "the update time, in the same form";
  EXPECT_TRUE(tester().any(text("12,40 ГБ")));
  EXPECT_TRUE(tester().any(text("50,00 ГБ")));
  EXPECT_TRUE(tester().any(text("184,25 ГБ")));
  EXPECT_TRUE(tester().any(text("12,40 ГБ / 50,00 ГБ")));
  EXPECT_TRUE(tester().any(text("24,8%")));
  EXPECT_TRUE(tester().any(text("40 дней")));
  EXPECT_EQ(tester().textOf(byKey(Key("subscription-details-status"))), "Не активна");
  ASSERT_TRUE(tester().back());
  app->settle();
  openDetails(stored("unlimited"));
  EXPECT_EQ(tester().count(text("Безлимит")), 2) << "days and expiry both unlimited";
}

// Russian labels are long, so they are the ones likely to wrap when a column is too narrow.
TEST_F(DetailsScreensTest, EachLabelTakesOneLineWhereTheWindowHasRoomForIt) {
  world.platformLocale = {"ru", "RU"};
  start({seededSubscription("dated", "Dated", "https://a.quorvel.test/s", kOneLink, sampleInfo(40))}, "dated");
  // Replaces the narrow width that start has set.
  tester().setSurfaceSize({1000, 1600});
  openDetails(stored("dated"));
  for (const char* label : {"Последнее обновление", "Количество серверов", "Имя пользователя", "Осталось дней",
                            "Использовано трафика", "Лимит трафика", "Трафик за всё время"}) {
    // A label the page does not show is skipped. The two checks after the loop make sure that it
    // did not pass by skipping everything.
    if (!tester().any(text(label))) continue;
    const RenderParagraph* paragraph = ScreenApp::paragraphIn(tester().element(text(label)).renderObject());
    ASSERT_NE(paragraph, nullptr) << label;
    // Counts the lines of the finished layout, so a wrapped label is caught although its text is
    // still found.
    EXPECT_EQ(paragraph->textLayout().lines.size(), 1u) << label;
  }
  EXPECT_TRUE(tester().any(text("Последнее обновление")));
  EXPECT_TRUE(tester().any(text("Количество серверов")));
}

TEST_F(DetailsScreensTest, TheSetActiveButtonActsAndSaysSoEvenWhenAlreadyActive) {
  start({seededSubscription("s-a", "Home", "https://a.quorvel.test/s", kOneLink),
         seededSubscription("s-b", "Work", "https://b.quorvel.test/s", kOneLink)},
        "s-a");
  openDetails(stored("s-b"));
  EXPECT_TRUE(tester().any(byTooltip("Set Active")));
  tester().tap(byKey(Key("subscription-details-set-active")));
  app->settle();
  EXPECT_EQ(xray().activeSubscriptionId(), "s-b");
  EXPECT_EQ(app->shownMessage(), "Active subscription: Work");
  EXPECT_TRUE(tester().any(byTooltip("Active"))) << "the button follows the connection state";
  // The second tap gives the same message as the first. Clearing it here means the next check can
  // only see a new one.
  app->messenger().clearSnackBars();
  app->settle();
  // Taken before the second tap: choosing the subscription that is already active must still write
  // to the store, not just repeat the message.
  const int writes = world.store->writes();
  tester().tap(byKey(Key("subscription-details-set-active")));
  app->settle();
  EXPECT_EQ(app->shownMessage(), "Active subscription: Work");
  EXPECT_GT(world.store->writes(), writes);
}

// Each link is parsed as a subscription line would be, then its page is compared with values taken
// from the resulting configuration. The links and the names are in the same order.
TEST_F(DetailsScreensTest, ConfigurationDetailsShowEachProtocolAndCopyTheShownLink) {
  start();
  const std::vector<std::string> links = {
      "vmess://eyJ2IjoiMiIsInBzIjoiSGVsc2lua2kiLCJhZGQiOiIxMjcuMC4wLjQxIiwicG9ydCI6IjQ0MyIsImlkIjoiNmYxYzJhNGUtM2I1ZC00ZTdmLTlhMGItMWMyZDNlNGY1YTZiIiwiYWlkIjoiMCIsIm5ldCI6InRjcCJ9",
      "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.42:443?security=tls&type=tcp#Amsterdam",
      "trojan://fixture-pass@127.0.0.43:8443#Frankfurt",
      "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwdw@127.0.0.44:8388#Warsaw"};
  const char* names[] = {"VMess", "VLESS", "Trojan", "Shadowsocks"};
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(names[i]);
    ProtocolConfigPtr config = SubscriptionParser::parseConfigLine(links[i]);
    ASSERT_TRUE(config);
    app->push([config] { return ConfigDetailsScreen(config); });
    EXPECT_TRUE(tester().any(text(names[i])));
    EXPECT_TRUE(tester().any(text(config->address() + ":" + std::to_string(config->port()))));
    EXPECT_TRUE(tester().any(text(obscureId(config->id()))));
    EXPECT_TRUE(tester().any(text(formatConfigJson(config->toJson()))));
    // The page shows the link that the configuration writes, not the line it was parsed from. The
    // clipboard must hold exactly this shown text.
    const std::string shown = config->toShareUrl();
    ASSERT_TRUE(tester().any(text(shown)));
    tester().tap(byKey(Key("config-details-copy")));
    app->settle();
    EXPECT_EQ(app->clipboardText(), shown);
    EXPECT_EQ(app->shownMessage(), "Copied to clipboard");
    EXPECT_EQ(app->messenger().currentSnackBar()->duration, Duration(2000));
    // Removes the message so that the next protocol's copy has to show its own.
    app->messenger().clearSnackBars();
    ASSERT_TRUE(tester().back());
    app->settle();
  }
}

TEST_F(DetailsScreensTest, TheAddressTheLinkAndTheDocumentAreSelectedWithTheMouseAndCopied) {
  start({seededSubscription("s-a", "Pasted", "trojan://p@127.0.0.9:443#X", kTwoLinks)}, std::nullopt);
  // Wide enough that the address takes one line beside the labels of the test shaper's width.
  tester().setSurfaceSize({1000, 1600});
  // The text fields' and selections' clipboard is the system's, as in the program.
  SystemTextClipboard clipboard(world.clipboard);
  // Copying from a selection now goes to the clipboard that clipboardText reads.
  TextClipboard::setCurrent(&clipboard);
  ProtocolConfigPtr config = SubscriptionParser::parseConfigLine(
      "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.42:443?security=tls&type=ws&path=%2Fedge#Amsterdam");
  ASSERT_TRUE(config);
  const std::string document = formatConfigJson(config->toJson());
  // Takes the second line of the document, the first one after the opening brace. The table
  // selects characters 2 to 11 of it, which leaves out the two blanks of indentation and takes the
  // next nine characters.
  const std::size_t lineStart = document.find('\n') + 1;
  const std::string documentLine = document.substr(lineStart, document.find('\n', lineStart) - lineStart);
  const struct {
    const char* name;
    std::function<void()> open;
    std::string shown;
    int line, from, to;
    std::string selected;
  } cases[] = {
      {"the subscription's address", [&] { openDetails(stored("s-a")); }, "trojan://p@127.0.0.9:443#X", 0, 11, 20,
       "127.0.0.9"},
      {"the share link", [&] { app->push([config] { return ConfigDetailsScreen(config); }); }, config->toShareUrl(), 0,
       0, 8, "vless://"},
      {"a line of the document", [&] { app->push([config] { return ConfigDetailsScreen(config); }); }, document, 1, 2,
       11, documentLine.substr(2, 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A known text goes in first, so a copy that does nothing cannot pass with what an earlier
    // case left behind.
    unawaited(world.clipboard->setText("nothing copied yet"));
    c.open();
    app->dragOverText(text(c.shown), c.line, c.from, c.to);
    app->pressControl(LogicalKey::copy);
    EXPECT_EQ(app->clipboardText(), c.selected) << "exactly the characters dragged over";
    ASSERT_TRUE(tester().back());
    app->settle();
  }
  TextClipboard::setCurrent(nullptr);
}

TEST_F(DetailsScreensTest, TheWheelScrollsTheConfigurationPageAlsoOverItsSidewaysDocument) {
  start();
  // A low window, so the page is longer than what is visible and has something to scroll.
  tester().setSurfaceSize({450, 700});
  app->settle();
  ProtocolConfigPtr config = SubscriptionParser::parseConfigLine(
      "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.42:443?security=tls&type=ws&path=%2Fedge#Amsterdam");
  ASSERT_TRUE(config);
  app->push([config] { return ConfigDetailsScreen(config); });
  const Finder document = text(formatConfigJson(config->toJson()));
  const double top = tester().rectOf(text("Amsterdam")).top;
  EXPECT_LT(tester().rectOf(document).height, 700) << "the sideways box is as tall as the document";

  // The distance is far more than the page's length, so the page stops at its end whatever its
  // exact height.
  tester().scrollWheelAt({225, 300}, {0, 100000});
  tester().pump();
  // Measured after the scroll, because the next wheel event is aimed at the middle of the document
  // where it now lies.
  const Rect shown = tester().rectOf(document);
  EXPECT_LT(shown.bottom(), 700) << "the end of the document is in the window";
  EXPECT_LT(tester().rectOf(text("Amsterdam")).top, top);

  // Over the document, which only scrolls sideways, the wheel still moves the page.
  tester().scrollWheelAt(shown.center(), {0, -100000});
  tester().pump();
  // Equality with the position noted at the start shows that the page went all the way back.
  EXPECT_EQ(tester().rectOf(text("Amsterdam")).top, top);
}

// The comparison respects case: "Trojan" is treated as unknown and gets the grey globe, unlike
// "trojan". An unknown protocol is shown under the name it was given, even when that is empty.
TEST(ConfigDetails, ProtocolLooksComparedExactly) {
  const struct {
    const char* protocol;
    Color color;
    const IconData* icon;
    const char* name;
  } cases[] = {
      {"vmess", Colors::blue, &Icons::cloud, "VMess"},
      {"vless", Colors::orange, &Icons::bolt, "VLESS"},
      {"trojan", Color(0xFF9C27B0), &Icons::shield, "Trojan"},
      {"shadowsocks", Color(0xFF009688), &Icons::key, "Shadowsocks"},
      {"Trojan", Colors::grey, &Icons::globe, "Trojan"},
      {"wireguard", Colors::grey, &Icons::globe, "wireguard"},
      {"", Colors::grey, &Icons::globe, ""},
  };
  for (const auto& c : cases) {
    const ProtocolLook look = protocolLook(c.protocol);
    EXPECT_EQ(look.color, c.color) << c.protocol;
    EXPECT_EQ(look.icon, *c.icon) << c.protocol;
    EXPECT_EQ(look.name, c.name) << c.protocol;
  }
}

// Up to eight letters an id is shown whole. From nine on only the first four and the last four
// remain, so "123456789" loses just its 5 and "config_1733900000000_7" ends in "00_7".
TEST(ConfigDetails, ShortenedIds) {
  const struct {
    const char* id;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"12345678", "12345678"},
      {"123456789", "1234...6789"},
      {"config_1733900000000_7", "conf...00_7"},
      {"\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5\xD0\xB6\xD0\xB7\xD0\xB8",
       "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3...\xD0\xB5\xD0\xB6\xD0\xB7\xD0\xB8"},  // letters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(obscureId(c.id), c.shown) << c.id;
}

// Keys keep the order in which they were added, not the alphabet's, and an empty object stays on
// one line as {}.
TEST(ConfigDetails, DocumentIndentedTwoBlanksInStoredOrder) {
  Json document = Json::object();
  document["id"] = "c1";
  document["port"] = 443;
  document["tags"] = Json::array({"a"});
  document["empty"] = Json::object();
  EXPECT_EQ(formatConfigJson(document),
            "{\n  \"id\": \"c1\",\n  \"port\": 443,\n  \"tags\": [\n    \"a\"\n  ],\n  \"empty\": {}\n}");
  // A byte that is not valid UTF-8 is replaced by the replacement character, so a damaged remark
  // can still be displayed instead of making the page fail.
  EXPECT_EQ(formatConfigJson(Json{{"remark", "caf\xE9"}}), "{\n  \"remark\": \"caf\xEF\xBF\xBD\"\n}");
}

}  // namespace
}  // namespace app::testing
