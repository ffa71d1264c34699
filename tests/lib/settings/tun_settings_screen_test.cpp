// The TUN settings page and the selective-routing card: what they read, what and when they
// send, the MTU check and the re-apply.
#include <gtest/gtest.h>

#include "lib/engine/proxy_client.h"
#include "lib/ui/screens/tun_settings_screen.h"
#include "lib/ui/widgets/selective_routing_setting_card.h"
#include "tests/lib/settings/settings_harness.h"
#include "toolkit/material/theme.h"

namespace app::testing {
namespace {

using toolkit::EncodableMap;
using toolkit::EncodableValue;
using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::text;

// These finders are built before any test has started the app. They only describe a search, which
// runs against the page shown when they are used.
const toolkit::Finder kPrimary = byKey(Key("tun-primary-dns"));
const toolkit::Finder kSecondary = byKey(Key("tun-secondary-dns"));
const toolkit::Finder kMtu = byKey(Key("tun-mtu"));

class TunScreen : public SettingsHarness {
 protected:
  void SetUp() override {
    world.settings.settings.primaryDns = "9.9.9.9";
    world.settings.settings.secondaryDns = "149.112.112.112";
    world.settings.settings.mtu = 1420;
    start();
  }
  void openTun() { open("settings-open-tun"); }
  int sets() const { return calls("setTunSettings"); }
  EncodableMap lastSet() const { return std::get<EncodableMap>(lastArguments("setTunSettings")); }
  // Lets no time pass, so two calls in a row fall within the same wait and the next pump() counts
  // from the last keystroke.
  void type(const toolkit::Finder& field, const std::string& value) {
    tester().enterText(field, value);
    pump(0);
  }
};

TEST_F(TunScreen, ShowsWhatTheRunnerKeeps) {
  openTun();
  EXPECT_EQ(fieldText(kPrimary), "9.9.9.9");
  EXPECT_EQ(fieldText(kSecondary), "149.112.112.112");
  EXPECT_EQ(fieldText(kMtu), "1420");
  for (const char* shown : {"TUN client", "sing-box (default)", "hev-socks5-tunnel",
                            "Selecting this tunnel will not allow application routing.", "Primary DNS",
                            "Secondary DNS", "MTU"}) {
    EXPECT_TRUE(tester().any(text(shown))) << shown;
  }
  EXPECT_EQ(tester().isSelected(byKey(Key("tun-client-sing-box"))), true);
  EXPECT_FALSE(tester().any(byKey(Key("tun-load-error"))));
}

TEST_F(TunScreen, ReadsAnswersOfEveryShape) {
  struct Case {
    const char* name;
    EncodableValue answer;
    const char* primary;
    const char* mtu;
  };
  // A key that is missing, or an MTU that is no number, falls back to its own default without an
  // error. The third row has no primaryDns either, hence 1.1.1.1. A null answer gives defaults
  // throughout.
  const Case cases[] = {
      {"an MTU as a text of digits", EncodableMap{{"primaryDns", "1.2.3.4"}, {"mtu", "1380"}}, "1.2.3.4", "1380"},
      {"no MTU", EncodableMap{{"primaryDns", "1.2.3.4"}}, "1.2.3.4", "1500"},
      {"an unparsable MTU", EncodableMap{{"mtu", "fast"}}, "1.1.1.1", "1500"},
      {"no answer at all", EncodableValue(), "1.1.1.1", "1500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plugin().answer("getTunSettings", c.answer);
    openTun();
    EXPECT_EQ(fieldText(kPrimary), c.primary);
    EXPECT_EQ(fieldText(kMtu), c.mtu);
    // The page must be closed on each pass: the next openTun() then reads the new answer instead
    // of keeping the fields already loaded.
    back();
  }
  EXPECT_EQ(sets(), 0) << "loading sends nothing";
}

TEST_F(TunScreen, AnUnreadableAnswerShowsTheErrorCardWithRetry) {
  // A number where the address should be text makes the whole answer unreadable, unlike an MTU
  // that cannot be parsed, which only falls back to 1500.
  plugin().answer("getTunSettings", EncodableMap{{"primaryDns", 8}});
  openTun();
  ASSERT_TRUE(tester().any(byKey(Key("tun-load-error"))));
  EXPECT_TRUE(tester().any(text("Error")));
  EXPECT_TRUE(tester().any(text("Retry")));
  EXPECT_TRUE(tester().any(kMtu)) << "the fields stay usable";

  world.settings.install(world.plugin);
  // The handlers look at these settings when they are called, so a value set after install() still
  // reaches the retry.
  world.settings.settings.mtu = 1300;
  tap("tun-retry");
  EXPECT_FALSE(tester().any(byKey(Key("tun-load-error"))));
  EXPECT_EQ(fieldText(kMtu), "1300");
}

// The runner's settings file is there but cannot be read: the page says so in the interface's
// language and shows no fields, so no default stands as the stored value and none is saved.
TEST_F(TunScreen, ASettingsFileThatCannotBeReadShowsNoDefaults) {
  plugin().fail("getTunSettings", "TUN_ERROR", "Failed to read settings file");
  openTun();
  ASSERT_TRUE(tester().any(byKey(Key("tun-load-error"))));
  EXPECT_TRUE(tester().any(text("The settings could not be read: another program may be using the settings file, "
                                "or access to it is refused. Nothing was changed.")));
  EXPECT_FALSE(tester().any(toolkit::find::textContaining("PlatformException")));
  EXPECT_FALSE(tester().any(kMtu));
  EXPECT_FALSE(tester().any(text("1500")));
  // Longer than the 2000 ms wait, so a save that was wrongly scheduled would have gone out by now.
  pump(3000);
  EXPECT_EQ(sets(), 0);

  world.settings.install(world.plugin);
  tap("tun-retry");
  EXPECT_EQ(fieldText(kMtu), "1420");
  // The code TUN_ERROR also comes with other failures. This message text is what leads to the
  // wording about the settings file instead of the general one for a failed save.
  plugin().fail("setTunSettings", "TUN_ERROR", "Failed to read settings file");
  type(kMtu, "1300");
  pump(2000);
  EXPECT_EQ(message(), "The settings could not be read: another program may be using the settings file, or access "
                       "to it is refused. Nothing was changed.");
}

TEST_F(TunScreen, TypingInTwoFieldsSendsOnceTwoSecondsAfterTheLastKeystroke) {
  openTun();
  type(kPrimary, "8.8.8.8");
  pump(1000);
  type(kMtu, "1280");
  // Both fields share one wait, and each keystroke starts it again. The address is typed at 0 ms
  // and the MTU at 1000, so the save is due at 3000: nothing has gone at 2999, and one call goes 1
  // ms later.
  pump(1999);
  EXPECT_EQ(sets(), 0);
  pump(1);
  ASSERT_EQ(sets(), 1);
  // The MTU leaves as a number although the field holds text. The parentheses around the map are
  // needed because the macro would otherwise split its arguments at the commas within the braces.
  EXPECT_EQ(lastSet(), (EncodableMap{{"primaryDns", "8.8.8.8"}, {"secondaryDns", "149.112.112.112"}, {"mtu", 1280}}))
      << "exactly the three keys: the runner keeps the flag";
  EXPECT_EQ(message(), "Settings saved");
  EXPECT_EQ(world.settings.settings.mtu, 1280);
  EXPECT_EQ(world.settings.settings.primaryDns, "8.8.8.8");
  pump(5000);
  EXPECT_EQ(sets(), 1);
}

TEST_F(TunScreen, BlanksAroundTheSavedValuesSendNothing) {
  openTun();
  // The input is trimmed before it is compared with the saved values, so both fields count as
  // unchanged. There is no call and no message.
  type(kPrimary, "  9.9.9.9 ");
  type(kMtu, "1420 ");
  pump(2000);
  EXPECT_EQ(sets(), 0);
  EXPECT_EQ(message(), "");
}

TEST_F(TunScreen, RefusedMtusSendNothingUntilCorrected) {
  openTun();
  // Zero and negative numbers, non-digits and an empty field are refused, as is 2147483648, one
  // above the largest signed 32-bit number. 4294968796 is 2^32 + 1500: cut to 32 bits it would
  // pass as 1500, so the check has to come before any narrowing.
  for (const char* bad : {"0", "-1500", "abc", "", "2147483648", "4294968796"}) {
    SCOPED_TRACE(bad);
    type(kMtu, bad);
    pump(2000);
    EXPECT_EQ(message(), "Invalid MTU value");
    EXPECT_EQ(sets(), 0);
  }
  type(kMtu, "1400");
  pump(2000);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(lastSet(), (EncodableMap{{"primaryDns", "9.9.9.9"}, {"secondaryDns", "149.112.112.112"}, {"mtu", 1400}}));
  EXPECT_EQ(message(), "Settings saved");
}

TEST_F(TunScreen, AnMtuFarAboveTheUsualIsAcceptedUpToTheRunnersRange) {
  openTun();
  // The largest signed 32-bit number, and the last value accepted.
  type(kMtu, "2147483647");
  pump(2000);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(lastSet().at(EncodableValue("mtu")), EncodableValue(2147483647));
  EXPECT_EQ(world.settings.settings.mtu, 2147483647) << "stored as sent, nothing truncated";
}

TEST_F(TunScreen, AnEmptiedDnsIsSentEmptyAndTheRunnerKeepsItsAddress) {
  openTun();
  type(kSecondary, "");
  pump(2000);
  ASSERT_EQ(sets(), 1);
  // The page sends the empty text as it is and puts no default in its place. The stored address
  // survives on the runner's side, and the field shows it again only after the page is reopened.
  EXPECT_EQ(lastSet().at(EncodableValue("secondaryDns")), EncodableValue(""));
  back();
  openTun();
  EXPECT_EQ(fieldText(kSecondary), "149.112.112.112");
}

TEST_F(TunScreen, LeavingSoonAfterTypingSendsAtOnceAndStillConfirms) {
  openTun();
  type(kMtu, "1350");
  // Half of the wait is over, so the call counted below comes from leaving.
  pump(1000);
  back();
  EXPECT_FALSE(tester().any(byKey(Key("tun-settings-screen"))));
  ASSERT_EQ(sets(), 1) << "the change goes out when the page is left";
  EXPECT_EQ(lastSet().at(EncodableValue("mtu")), EncodableValue(1350));
  EXPECT_EQ(message(), "Settings saved");
  // Runs past the moment the old wait would have ended, to show that leaving cancelled it and the
  // change is not sent twice.
  pump(3000);
  EXPECT_EQ(sets(), 1);
  openTun();
  EXPECT_EQ(fieldText(kMtu), "1350");
}

TEST_F(TunScreen, AFailedSaveIsShownAndTheNextEditSendsAgain) {
  openTun();
  plugin().fail("setTunSettings", "TUN_ERROR", "setTunSettings failed: disk full");
  type(kMtu, "1300");
  pump(2000);
  EXPECT_EQ(message(), "The change could not be saved. Nothing was changed.");
  world.settings.install(world.plugin);
  type(kMtu, "1301");
  pump(2000);
  // The refused 1300 was never stored, and the new edit starts a fresh wait of its own. The count
  // of two includes the refused call.
  EXPECT_EQ(sets(), 2);
  EXPECT_EQ(world.settings.settings.mtu, 1301);
}

TEST_F(TunScreen, AFailedSaveThenLeavingSendsTheNewestInput) {
  openTun();
  // From here on the call gets no answer until the test gives one, which keeps the first save
  // under way while newer input arrives.
  plugin().hold("setTunSettings");
  type(kMtu, "1300");
  pump(2000);
  ASSERT_EQ(plugin().held("setTunSettings").size(), 1u);
  type(kMtu, "1310");  // newer input while the first save waits
  pump(2000);
  plugin().held("setTunSettings").front()->Error("TUN_ERROR", "setTunSettings failed: busy");
  // An answered call is taken off the queue so that it cannot be answered a second time.
  plugin().held("setTunSettings").pop_front();
  pump(0);
  EXPECT_EQ(message(), "The change could not be saved. Nothing was changed.");
  // The handlers must be back before the page is left. While calls are held, the save sent on
  // leaving would get no answer and 1310 would not be stored.
  world.settings.install(world.plugin);
  back();
  EXPECT_EQ(world.settings.settings.mtu, 1310) << "the runner holds the newest input, not the old value";
  EXPECT_EQ(message(), "Settings saved");
}

TEST_F(TunScreen, AnotherTunnelClientIsStoredAndConfirmedAtOnce) {
  openTun();
  tap("tun-client-hev");
  EXPECT_EQ(xray().proxyClient(), ProxyClient::hevSocksTunnel);
  EXPECT_EQ(tester().isSelected(byKey(Key("tun-client-hev"))), true);
  EXPECT_EQ(message(), "Settings saved");
  // The choice of client is kept in the app's own store, not sent with the TUN settings. The read
  // must have completed before get() is used.
  auto stored = world.store->getString(kProxyClientKey);
  ASSERT_TRUE(stored.isCompleted());
  EXPECT_EQ(stored.get(), "hev-socks5-tunnel");
  // Nothing is connected here, so there is nothing to start again.
  EXPECT_EQ(calls("startXray"), 0);
}

TEST_F(TunScreen, WhileConnectedASaveReconnectsAndSaysWhetherItCameBack) {
  connect();
  openTun();
  type(kMtu, "1300");
  pump(2000);
  settle();
  // connect() made the first start; the save made the second.
  EXPECT_EQ(calls("startXray"), 2);
  EXPECT_EQ(message(), "Settings saved");
  // A start answered with false leaves the settings saved and changes only the message, which then
  // tells of the failed reconnect.
  plugin().answer("startXray", EncodableValue(false));
  type(kMtu, "1310");
  pump(2000);
  settle();
  EXPECT_EQ(message(), "Settings saved, but the VPN could not reconnect");
}

class SelectiveRoutingCard : public SettingsHarness {
 protected:
  void SetUp() override { begin(); }
  // Kept apart from SetUp so that a derived fixture can change the answers first. The card stands
  // on the settings page and loads when the app starts, so its values have to be in place before
  // start().
  void begin() {
    world.settings.settings.primaryDns = "9.9.9.9";
    world.settings.settings.mtu = 1420;
    start();
    tester().setSurfaceSize({480, 1500});
    settle();
  }
  SelectiveRoutingSettingCardState& card() {
    return tester().state<SelectiveRoutingSettingCardState>(byKey(Key("settings-selective-routing")));
  }
  toolkit::Finder checkbox() { return byKey(Key("settings-selective-routing-checkbox")); }
  // Finds the text by its full wording, so a change to the description must be made here too. The
  // style is dereferenced, so the card has to give the text one of its own.
  toolkit::Color descriptionColor() {
    return tester()
        .widget<toolkit::Text>(text("Works only with the sing-box tunnel. When enabled, all traffic goes directly except "
                                    "for the routing rules you configure."))
        .options.style->color;
  }
};

TEST_F(SelectiveRoutingCard, LoadsTheFlagAndWritesAllFourKeysReadAfresh) {
  EXPECT_FALSE(card().loading());
  EXPECT_EQ(tester().isChecked(checkbox()), false);
  connect();
  // The runner's values change after the card loaded: the card sends the fresh ones.
  world.settings.settings.primaryDns = "1.2.3.4";
  world.settings.settings.mtu = 1280;
  // The card has read the settings at least once already, so the test compares with this count and
  // not with a fixed number.
  const int reads = calls("getTunSettings");
  tester().tap(checkbox());
  settle();
  EXPECT_EQ(calls("getTunSettings"), reads + 1) << "read again right before writing";
  // Unlike the TUN page, which sends three keys, the card adds selectiveRouting. It sends the
  // other values just as it read them a moment before.
  EXPECT_EQ(std::get<EncodableMap>(lastArguments("setTunSettings")),
            (EncodableMap{{"primaryDns", "1.2.3.4"}, {"secondaryDns", "1.0.0.1"}, {"mtu", 1280}, {"selectiveRouting", true}}));
  EXPECT_TRUE(world.settings.settings.selectiveRouting);
  EXPECT_EQ(calls("startXray"), 2) << "re-applied to the connection";
  EXPECT_EQ(message(), "Settings saved");
  EXPECT_EQ(tester().isChecked(checkbox()), true);
}

TEST_F(SelectiveRoutingCard, ATickWhileSavingDoesNothing) {
  plugin().hold("setTunSettings");
  tester().tap(checkbox());
  pump(0);
  EXPECT_TRUE(card().saving());
  // The flag changes on screen at once, before the runner has answered; the next test shows it
  // going back after a failure.
  EXPECT_TRUE(card().values().selectiveRouting);
  EXPECT_EQ(tester().isEnabled(checkbox()), false);
  tester().tap(checkbox());
  pump(0);
  EXPECT_EQ(calls("setTunSettings"), 1);
  // Only this answer ends the saving state. Until then the checkbox stays disabled and a second
  // tap makes no call.
  plugin().held("setTunSettings").front()->Success(EncodableValue(true));
  settle();
  EXPECT_FALSE(card().saving());
  EXPECT_TRUE(card().values().selectiveRouting);
}

TEST_F(SelectiveRoutingCard, AFailedWriteRestoresTheFlagAndQueuesItsMessage) {
  // Puts a message on show first, so the test can see that the card's own message waits its turn
  // and does not replace it.
  messenger().showSnackBar({.content = toolkit::Text("Earlier")});
  plugin().fail("setTunSettings", "TUN_ERROR", "setTunSettings failed: denied");
  tester().tap(checkbox());
  pump(0);
  EXPECT_FALSE(card().values().selectiveRouting);
  ASSERT_TRUE(card().error().has_value());
  EXPECT_TRUE(tester().any(byKey(Key("settings-selective-routing-refresh"))));
  EXPECT_EQ(message(), "Earlier") << "queued behind the message showing";
  EXPECT_EQ(queuedMessages(), 1u);
  // After 4000 ms the earlier message has gone and the queued one takes its place.
  pump(4000);
  EXPECT_EQ(message(), "The change could not be saved. Nothing was changed.");

  world.settings.install(world.plugin);
  // A refresh loads the settings again, which clears the error and brings the checkbox back.
  tap("settings-selective-routing-refresh");
  EXPECT_FALSE(card().error().has_value());
  EXPECT_TRUE(tester().any(checkbox()));
}

// A file written before the runner checked the MTU may hold one out of bounds: the card sends
// the flag without it, and the runner keeps what it has.
TEST_F(SelectiveRoutingCard, AStoredMtuOutOfBoundsIsLeftOutOfTheWrite) {
  // Set after the card has loaded, so the 0 reaches it through the fresh read before the write.
  // The missing key then leaves the stored 0 as it was, and the flag is still saved.
  world.settings.settings.mtu = 0;
  tester().tap(checkbox());
  settle();
  EXPECT_EQ(std::get<EncodableMap>(lastArguments("setTunSettings")),
            (EncodableMap{{"primaryDns", "9.9.9.9"}, {"secondaryDns", "1.0.0.1"}, {"selectiveRouting", true}}));
  EXPECT_TRUE(world.settings.settings.selectiveRouting);
  EXPECT_EQ(world.settings.settings.mtu, 0);
  EXPECT_FALSE(card().error().has_value());
  EXPECT_EQ(message(), "Settings saved");
}

// The first load has to fail, so the failure is set up before begin() starts the app. Calling the
// parent's SetUp first would let the card load normally.
class UnreadableSelectiveRoutingCard : public SelectiveRoutingCard {
 protected:
  void SetUp() override {
    plugin().fail("getTunSettings", "TUN_ERROR", "getTunSettings failed: locked");
    begin();
  }
};

TEST_F(UnreadableSelectiveRoutingCard, ShowsTheErrorLookUntilARefreshLoads) {
  ASSERT_TRUE(card().error().has_value());
  EXPECT_FALSE(tester().any(checkbox()));
  EXPECT_TRUE(tester().any(text("The settings could not be read.")));
  // Set to true so that the ticked box below can only come from the refresh, and not from a flag
  // left at false.
  world.settings.settings.selectiveRouting = true;
  world.settings.install(world.plugin);
  tap("settings-selective-routing-refresh");
  EXPECT_FALSE(card().error().has_value());
  EXPECT_EQ(tester().isChecked(checkbox()), true);
}

TEST_F(SelectiveRoutingCard, TheDescriptionIsMutedUnlessTheClientIsSingBox) {
  const toolkit::ThemeData& theme = toolkit::Theme::of(tester().element(checkbox()));
  EXPECT_EQ(descriptionColor(), theme.textTheme.bodySmall.color) << "the small body text's own colour";
  open("settings-open-tun");
  // The client is changed on another page, and the card must follow without a refresh once that
  // page is closed. Only the colour changes; the checkbox stays usable.
  tap("tun-client-hev");
  back();
  EXPECT_EQ(descriptionColor(), theme.colorScheme.onSurfaceVariant);
  EXPECT_EQ(tester().isEnabled(checkbox()), true) << "usable with either client";
}

}  // namespace
}  // namespace app::testing
