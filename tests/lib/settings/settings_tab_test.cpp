// The Settings tab: its cards, theme and language, the advertising filter and the start-up
// switches, over the whole application on virtual time.
#include <gtest/gtest.h>

#include "lib/ui/providers/locale_provider.h"
#include "lib/ui/providers/theme_provider.h"
#include "lib/ui/screens/settings_screen.h"
#include "lib/ui/screens/tun_settings_screen.h"
#include "lib/ui/screens/windows_process_routing_screen.h"
#include "lib/ui/screens/windows_site_routing_screen.h"
#include "lib/ui/widgets/disable_ads_setting_card.h"
#include "lib/ui/widgets/selective_routing_setting_card.h"
#include "lib/ui/widgets/windows_startup_settings_card.h"
#include "platform/process_runner.h"
#include "tests/lib/settings/settings_harness.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/navigator.h"

namespace app::testing {
namespace {

using std::chrono::milliseconds;
using toolkit::Key;
using toolkit::find::byIcon;
using toolkit::find::byKey;
using toolkit::find::byTooltip;
using toolkit::find::descendant;
using toolkit::find::text;

class SettingsTab : public SettingsHarness {
 protected:
  void SetUp() override { startTall(); }
  // Kept apart from SetUp so that a derived fixture can start the application once, with its own
  // state or services. Running the base SetUp as well would build it a second time.
  void startTall(const char* state = "servers", const std::function<void(AppEnvironment&)>& adjust = {}) {
    start(state, adjust);
    // Every card in view.
    tester().setSurfaceSize({480, 1500});
    settle();
  }
  double topOf(const std::string& key) { return tester().rectOf(byKey(Key(key))).top; }
  // Lets the message showing go (a message bar stays 4 s).
  void letMessagesGo() { pump(5000); }
  toolkit::Finder adsSwitch() { return byKey(Key("settings-disable-ads-switch")); }
  // Found by the card's key and not the switch's, so the state can be read while the error form
  // stands in place of the switch.
  DisableAdsSettingCardState& ads() { return tester().state<DisableAdsSettingCardState>(byKey(Key("settings-disable-ads"))); }
};

TEST_F(SettingsTab, ShowsItsCardsInOrder) {
  const char* order[] = {"settings-theme-segments", "settings-language",     "settings-open-tun",
                         "settings-open-app-routing", "settings-open-site-routing", "settings-disable-ads",
                         "settings-selective-routing", "settings-startup"};
  // Below any position on screen, so a first card at 0 still passes; from then on each top must be
  // strictly greater than the one before.
  double previous = -1;
  for (const char* key : order) {
    const double top = topOf(key);
    EXPECT_GT(top, previous) << key;
    previous = top;
  }
  for (const char* shown : {"Appearance", "Theme", "Light", "Dark", "System", "Following your device preference.",
                            "Language", "Tap to change interface language", "English", "TUN settings",
                            "Choose which tunnel backend to use on Windows or Android.", "App routing",
                            "Configure per-app proxy / direct / block.", "Site routing",
                            "Manage traffic routing for websites", "Disable ads", "Selective routing",
                            "Start with Windows", "The app starts in the tray when you sign in",
                            "Connect automatically", "Connects to the last used server when the app starts"}) {
    EXPECT_TRUE(tester().any(text(shown))) << shown;
  }
  EXPECT_EQ(tester().isSelected(descendant(byKey(Key("settings-theme-segments")), text("System"))), true);
  EXPECT_TRUE(tester().any(byKey(Key("theme-toggle"))));
  EXPECT_FALSE(tester().any(byKey(Key("app-bar-back")))) << "the tab's page has no back button";
}

TEST_F(SettingsTab, ChoosingAThemeSegmentStoresItAndConfirms) {
  tester().tap(descendant(byKey(Key("settings-theme-segments")), text("Dark")));
  settle();
  EXPECT_EQ(app().read<ThemeProvider>().mode(), toolkit::ThemeMode::dark);
  EXPECT_EQ(message(), "Settings saved");
  EXPECT_TRUE(tester().any(text("High contrast surfaces inspired by midnight dashboards.")));
  EXPECT_EQ(tester().isSelected(descendant(byKey(Key("settings-theme-segments")), text("Dark"))), true);
  tester().tap(descendant(byKey(Key("settings-theme-segments")), text("Light")));
  settle();
  // The message is not checked again, because the one from choosing Dark may still be showing and
  // would prove nothing.
  EXPECT_EQ(app().read<ThemeProvider>().mode(), toolkit::ThemeMode::light);
  EXPECT_TRUE(tester().any(text("Bright cards, subtle shadows and airy backgrounds.")));
}

// Two taps take the mode from system to dark to light while the platform stays dark. The icon
// follows the brightness in force, not the mode: sun while the system makes it dark, moon once
// light is chosen.
TEST_F(SettingsTab, TheThemeButtonUnderADarkSystemShowsTheSunAndSelectsDark) {
  toolkit::MediaQueryData media = tester().binding().mediaQuery();
  // Changes a copy of the current data, so the remaining media values stay as they were.
  media.platformBrightness = toolkit::Brightness::dark;
  tester().setMediaQuery(media);
  settle();
  ASSERT_EQ(app().read<ThemeProvider>().mode(), toolkit::ThemeMode::system);
  EXPECT_TRUE(tester().any(descendant(byKey(Key("theme-toggle")), byIcon(toolkit::Icons::sun))));
  EXPECT_TRUE(tester().any(byTooltip("Light")));
  tap("theme-toggle");
  EXPECT_EQ(app().read<ThemeProvider>().mode(), toolkit::ThemeMode::dark);
  EXPECT_EQ(message(), "Settings saved");
  tap("theme-toggle");
  EXPECT_EQ(app().read<ThemeProvider>().mode(), toolkit::ThemeMode::light);
  EXPECT_TRUE(tester().any(descendant(byKey(Key("theme-toggle")), byIcon(toolkit::Icons::moon))));
}

TEST_F(SettingsTab, ALanguageChoiceIsConfirmedInTheLanguageChosen) {
  tap("settings-language");
  ASSERT_TRUE(tester().any(byKey(Key("language-dialog"))));
  tap("language-russian");
  EXPECT_FALSE(tester().any(byKey(Key("language-dialog"))));
  EXPECT_EQ(app().read<LocaleProvider>().locale()->languageCode, "ru");
  // The text is looked up after the switch, so the confirmation already comes in Russian although
  // the dialog was opened in English.
  EXPECT_EQ(message(), "Настройки сохранены");
  EXPECT_TRUE(tester().any(text("Русский")));

  // Without this the first confirmation could still be up and pass for the second, whose text is
  // the same.
  letMessagesGo();
  tap("settings-language");
  tap("language-russian");
  EXPECT_EQ(message(), "Настройки сохранены") << "the language already in force is confirmed too";

  letMessagesGo();
  tap("settings-language");
  tester().tapAt({4, 4});  // outside the dialog
  settle();
  EXPECT_FALSE(tester().any(byKey(Key("language-dialog"))));
  EXPECT_EQ(message(), "") << "a dismissal shows nothing";
}

// The language changes in memory even though the write fails, so the interface turns Russian while
// no confirmation appears.
TEST_F(SettingsTab, ALanguageThatCouldNotBeStoredIsNotConfirmed) {
  world.store->failWrites("the disk is full");
  app().expectErrors = true;  // the failure goes on to the guarded scope, as the theme's does
  tap("settings-language");
  tap("language-russian");
  EXPECT_EQ(app().read<LocaleProvider>().locale()->languageCode, "ru") << "in force for this run";
  EXPECT_EQ(message(), "");
  // Both wordings are looked for, so a confirmation would be caught whichever language it was
  // built in.
  EXPECT_FALSE(tester().any(text("Настройки сохранены")));
  EXPECT_FALSE(tester().any(text("Settings saved")));
}

class SignedInSettingsTab : public SettingsTab {
 protected:
  void SetUp() override { startTall("signed-in"); }
};

TEST_F(SignedInSettingsTab, TheAccountIsToldTheNewLanguage) {
  // The fixture's HTTP log holds method and address as one string, so an exact match picks out the
  // language requests.
  const std::string request = std::string("POST ") + fixtures::kFixtureBackend + "/api/app/user/language";
  auto told = [&] {
    const auto& requests = world.http.requests();
    return std::count(requests.begin(), requests.end(), request);
  };
  ASSERT_TRUE(app().read<AuthProvider>().hasBackendSession());
  // Compared as a difference, so a request already sent during start does not count.
  const auto before = told();
  tap("settings-language");
  tap("language-russian");
  EXPECT_EQ(told(), before + 1);
  EXPECT_EQ(message(), "Настройки сохранены");
}

TEST_F(SettingsTab, TheCardsOpenTheirPagesOnTheTabsOwnStack) {
  const struct {
    const char* card;
    const char* title;
  } pages[] = {{"settings-open-tun", "TUN settings"},
               {"settings-open-app-routing", "App routing"},
               {"settings-open-site-routing", "Site routing"}};
  for (const auto& page : pages) {
    open(page.card);
    // This is the tab's own navigator, found through its key. It stays in place while pages come
    // and go on it, so the reference remains good after the back tap.
    auto& stack = *app().shell().navigatorKey(RootTabsScreenState::kSettingsTab).currentState<toolkit::NavigatorState>();
    // The tab's first page and the one just opened; a page pushed on another navigator would leave
    // this at 1.
    EXPECT_EQ(stack.depth(), 2u) << page.card;
    EXPECT_TRUE(tester().any(byKey(kTabBarLayerKey))) << "the tab bar stays";
    EXPECT_TRUE(tester().any(byKey(Key("app-bar-back"))));
    tap("app-bar-back");
    EXPECT_EQ(stack.depth(), 1u);
    EXPECT_TRUE(tester().any(byKey(Key("settings-general"))));
  }
}

// A missing preference reads as on, so the card has to show a checked switch without anything
// having been written.
TEST_F(SettingsTab, TheAdvertisingFilterIsOnWhenNothingIsStored) {
  EXPECT_FALSE(ads().loading());
  EXPECT_TRUE(ads().value());
  EXPECT_EQ(tester().isChecked(adsSwitch()), true);
  EXPECT_TRUE(tester().any(text("Not all ads may be blocked. Some websites may be unavailable with this option.")));
}

TEST_F(SettingsTab, SwitchingTheFilterWhileDisconnectedStoresItAndSaysSaved) {
  tester().tap(adsSwitch());
  settle();
  EXPECT_FALSE(ads().value());
  EXPECT_EQ(message(), "Settings saved");
  EXPECT_EQ(calls("startXray"), 0);
  auto stored = world.store->getBool(kDisableAdsPreference);
  // The store answers through a future, and get() is for a completed one, so this has to hold
  // first.
  ASSERT_TRUE(stored.isCompleted());
  EXPECT_EQ(stored.get(), false);
}

TEST_F(SettingsTab, SwitchingTheFilterWhileConnectedRestartsTheConnectionWithoutTheBlockRule) {
  connect();
  // Read before the switch is touched, because lastArguments() gives just the latest call and the
  // restart will replace it. The value is the whole configuration text the engine was started
  // with.
  const std::string before = std::get<std::string>(
      std::get<toolkit::EncodableMap>(lastArguments("startXray")).at(toolkit::EncodableValue("config")));
  // Shows that the rule was there to begin with; without this the check after the restart would
  // pass even if it had never been written.
  EXPECT_NE(before.find("geosite:category-ads-all"), std::string::npos);
  tester().tap(adsSwitch());
  settle();
  // One start from connect() and one from the restart.
  EXPECT_EQ(calls("startXray"), 2);
  const std::string after = std::get<std::string>(
      std::get<toolkit::EncodableMap>(lastArguments("startXray")).at(toolkit::EncodableValue("config")));
  EXPECT_EQ(after.find("geosite:category-ads-all"), std::string::npos);
  EXPECT_EQ(message(), "Settings saved");
}

TEST_F(SettingsTab, AFilterRestartThatDoesNotComeBackSaysNotApplied) {
  connect();
  // Has to follow connect(), which needs its own start to succeed.
  plugin().answer("startXray", toolkit::EncodableValue(false));
  tester().tap(adsSwitch());
  settle();
  EXPECT_EQ(message(), "Settings saved, but the VPN could not reconnect");
  // Unlike a failed write, a failed restart does not roll the switch back.
  EXPECT_FALSE(ads().value()) << "stored: the switch keeps the new value";
}

TEST_F(SettingsTab, TheFilterIsDisabledWhileItsSaveRuns) {
  connect();
  // The restart is part of the save, so leaving this call unanswered keeps the card in its saving
  // state for as long as the test needs.
  plugin().hold("startXray");
  tester().tap(adsSwitch());
  // Draws the frame after the tap without settling, since the save is meant to be still open here.
  pump(0);
  EXPECT_TRUE(ads().saving());
  EXPECT_FALSE(ads().value()) << "the switch moves at once";
  EXPECT_EQ(tester().isEnabled(adsSwitch()), false);
  tester().tap(adsSwitch());
  pump(0);
  EXPECT_FALSE(ads().value()) << "a second change cannot start";
  // The second tap was ignored: a second change would have turned the value back on.
  ASSERT_EQ(plugin().held("startXray").size(), 1u);
  // Answers the held call as the plugin would, which lets the restart, and with it the save,
  // finish.
  plugin().held("startXray").front()->Success(toolkit::EncodableValue(true));
  settle();
  EXPECT_FALSE(ads().saving());
  EXPECT_EQ(tester().isEnabled(adsSwitch()), true);
  EXPECT_EQ(message(), "Settings saved");
}

// The write comes before the restart, so when it fails nothing has been stored: the card goes back
// to the old value and replaces its switch with an error form.
TEST_F(SettingsTab, AFailedFilterWriteRestoresTheSwitchAndShowsTheErrorForm) {
  world.store->failWrites("the disk is full");
  tester().tap(adsSwitch());
  settle();
  EXPECT_TRUE(ads().value()) << "the previous value is back";
  ASSERT_TRUE(ads().error().has_value());
  EXPECT_FALSE(tester().any(adsSwitch()));
  EXPECT_TRUE(tester().any(text("The setting could not be saved"))) << "the table's text, not the failure's";
  EXPECT_FALSE(tester().any(toolkit::find::textContaining("the disk is full")));

  // Writes work again from here; the refresh then reads the setting anew and brings the switch
  // back.
  world.store->failWrites(std::nullopt);
  tap("settings-disable-ads-refresh");
  EXPECT_FALSE(ads().error().has_value());
  EXPECT_TRUE(tester().any(adsSwitch()));
}

class UnreadableFilterTab : public SettingsTab {
 protected:
  void SetUp() override {
    // A text where a flag belongs: the read fails.
    (void)world.store->setString(kDisableAdsPreference, "yes");
    // The bad value has to be in the store before the application starts, because the card reads
    // its preference while it loads.
    startTall();
  }
};

TEST_F(UnreadableFilterTab, ShowsTheErrorFormUntilARefreshReadsIt) {
  ASSERT_TRUE(ads().error().has_value());
  EXPECT_FALSE(tester().any(adsSwitch()));
  EXPECT_TRUE(tester().any(byTooltip("Refresh")));
  EXPECT_TRUE(tester().any(text("The setting could not be read")));
  // Part of the store's own error text, which must not reach the user.
  EXPECT_FALSE(tester().any(toolkit::find::textContaining("is not a bool")));
  // The stored text is still there, so this refresh reads again and fails again: asking for a
  // refresh does not clear the error by itself.
  tap("settings-disable-ads-refresh");
  EXPECT_TRUE(ads().error().has_value()) << "still unreadable";
  (void)world.store->setBool(kDisableAdsPreference, false);
  tap("settings-disable-ads-refresh");
  EXPECT_FALSE(ads().error().has_value());
  // False differs from the default of on, so the value must have come from the store.
  EXPECT_EQ(tester().isChecked(adsSwitch()), false);
}

// The task scheduler as the test answers it: each run waits for the test, or is answered by
// `answer` at once.
class ScriptedScheduler : public platform::ProcessRunner {
 public:
  // The request is recorded before the two paths part, so tests can inspect a run that is still
  // held as well as one already answered.
  toolkit::Future<platform::ProcessResult> run(platform::ProcessRequest request) override {
    requests.push_back(request);
    if (holding) {
      held.emplace_back();
      return held.back().future();
    }
    return toolkit::Future<platform::ProcessResult>::value(answer(request));
  }
  // Completes at once and leaves no entry in `requests`, which holds scheduler runs alone.
  toolkit::Future<int64_t> startDetached(platform::ProcessRequest) override {
    return toolkit::Future<int64_t>::value(int64_t(1));
  }
  int64_t currentProcessId() const override { return 4242; }

  // Read at the start of each run. Turning it off affects later runs; those already in `held`
  // still need an answer.
  bool holding = false;
  std::vector<toolkit::Completer<platform::ProcessResult>> held;
  // Exit code 1 by default, which the card takes as "no such task", so autostart reads as off
  // unless a test says otherwise.
  std::function<platform::ProcessResult(const platform::ProcessRequest&)> answer = [](const platform::ProcessRequest&) {
    return platform::ProcessResult{1, "ERROR: The system cannot find the file specified.", ""};
  };
  std::vector<platform::ProcessRequest> requests;
};

// Tells the request that makes the task from the one that looks for it, which carries "/Query".
bool creates(const platform::ProcessRequest& request) {
  return std::find(request.arguments.begin(), request.arguments.end(), "/Create") != request.arguments.end();
}

class StartupCard : public SettingsTab {
 protected:
  void SetUp() override {
    // Set before the application starts, so the card's first query is caught and a test begins
    // with it waiting.
    scheduler->holding = true;
    startTall("servers", [this](AppEnvironment& environment) { environment.services.processes = scheduler; });
  }
  // Queries a test left waiting end before the application goes, so nothing stays waiting on them.
  void TearDown() override {
    // From here new runs are answered at once, so the loop has just the earlier ones to work
    // through. The limit of 20 rounds keeps teardown finite.
    scheduler->holding = false;
    for (int round = 0; round < 20 && !scheduler->held.empty(); ++round) {
      answerHeld({1, "ERROR: not found", ""});
    }
  }
  WindowsStartupSettingsCardState& card() {
    return tester().state<WindowsStartupSettingsCardState>(byKey(Key("settings-startup")));
  }
  toolkit::Finder autostartSwitch() { return byKey(Key("settings-autostart-switch")); }
  // Answers the oldest run. It leaves the queue before it is completed, so a follow-up run held
  // during the completion is not the one erased.
  void answerHeld(platform::ProcessResult result) {
    ASSERT_FALSE(scheduler->held.empty());
    toolkit::Completer<platform::ProcessResult> next = scheduler->held.front();
    scheduler->held.erase(scheduler->held.begin());
    next.complete(result);
    settle();
  }
  std::shared_ptr<ScriptedScheduler> scheduler = std::make_shared<ScriptedScheduler>();
};

// The settings tab is built at start with the others, but the scheduler is not asked before
// someone looks at the card: a hidden tab starts no program.
class StartupCardOnHome : public SettingsTab {
 protected:
  void SetUp() override {
    // Holding stays off here, so the query is answered at once with the default "not found" and
    // the test can simply count requests.
    start("servers", [this](AppEnvironment& environment) { environment.services.processes = scheduler; },
          /*showSettings=*/false);
  }
  std::shared_ptr<ScriptedScheduler> scheduler = std::make_shared<ScriptedScheduler>();
};

TEST_F(StartupCardOnHome, TheSchedulerIsAskedWhenTheCardIsFirstShown) {
  // Ten seconds of virtual time on Home, enough to expose a query on a short delay as well as one
  // made at start.
  pump(10000);
  EXPECT_TRUE(scheduler->requests.empty()) << "asked while the Settings tab was hidden";
  tap("root-tab-" + std::to_string(RootTabsScreenState::kSettingsTab));
  ASSERT_TRUE(settleUntil([&] { return !scheduler->requests.empty(); }));
  EXPECT_EQ(scheduler->requests.front().arguments,
            (std::vector<std::string>{"/Query", "/TN", "Quorvel Autostart"}));
  tap("root-tab-" + std::to_string(RootTabsScreenState::kHomeTab));
  tap("root-tab-" + std::to_string(RootTabsScreenState::kSettingsTab));
  // Leaving the tab and coming back shows the same card again, which must not ask a second time.
  EXPECT_EQ(scheduler->requests.size(), 1u) << "asked once for the card's life";
}

TEST_F(StartupCard, TheSwitchWaitsForTheFirstQuery) {
  // The query held since SetUp has no answer yet, so the card cannot know whether the task exists
  // and keeps its switch disabled.
  EXPECT_TRUE(card().busy());
  EXPECT_EQ(tester().isEnabled(autostartSwitch()), false);
  // Exit code 0 is the scheduler's answer for a task that was found.
  answerHeld({0, "Folder: \\\r\nQuorvel Autostart  Ready", ""});
  EXPECT_FALSE(card().busy());
  EXPECT_TRUE(card().enabled()) << "the task exists";
  EXPECT_EQ(tester().isChecked(autostartSwitch()), true);
  EXPECT_EQ(tester().isEnabled(autostartSwitch()), true);
}

TEST_F(StartupCard, TurningItOnMovesTheSwitchOnlyOnceTheTaskIsMade) {
  // Settles the start-up query first, so the next run to be held is the one made by the tap.
  answerHeld({1, "ERROR: not found", ""});
  ASSERT_FALSE(card().enabled());
  tester().tap(autostartSwitch());
  // The task document is written on a worker thread before the scheduler is asked.
  ASSERT_TRUE(settleUntil([&] { return !scheduler->held.empty(); }));
  EXPECT_TRUE(card().busy());
  EXPECT_FALSE(card().enabled()) << "not before the scheduler has answered";
  // A single run is waiting, which makes the last recorded request the same one that answerHeld()
  // will answer below.
  ASSERT_EQ(scheduler->held.size(), 1u);
  EXPECT_TRUE(creates(scheduler->requests.back()));
  answerHeld({0, "SUCCESS: The scheduled task \"Quorvel Autostart\" has successfully been created.", ""});
  // The document's folder is removed on a worker thread before the switch moves.
  ASSERT_TRUE(settleUntil([&] { return !card().busy(); }));
  EXPECT_TRUE(card().enabled());
  EXPECT_EQ(message(), "Settings saved");
}

TEST_F(StartupCard, AFailingSchedulerLeavesTheSwitchOffAndSaysWindowsRefusedIt) {
  answerHeld({1, "ERROR: not found", ""});
  // The first query needed an answer by hand; from here the scripted refusal answers each run by
  // itself.
  scheduler->holding = false;
  scheduler->answer = [](const platform::ProcessRequest&) {
    return platform::ProcessResult{1, "ERROR: Access is denied.\r\n", ""};
  };
  tester().tap(autostartSwitch());
  ASSERT_TRUE(settleUntil([&] { return !card().busy(); }));
  EXPECT_FALSE(card().enabled());
  EXPECT_EQ(message(), "Windows refused to change the start-up task: the setting stays as it was.");
  bool logged = false;
  for (const std::string& line : app().logLines()) {
    // Looks for part of a line, so whatever the log puts before the text or after it does not
    // matter. The user sees fixed wording in the message, and the scheduler's own words end up
    // here.
    logged |= line.find("Changing the start-up task failed: schtasks: ERROR: Access is denied.") != std::string::npos;
  }
  EXPECT_TRUE(logged) << "the scheduler's output is in the log";
}

// The scheduler's query is left unanswered for the whole test and is ended by TearDown, which
// shows that this switch does not depend on it.
TEST_F(StartupCard, AutoConnectFollowsTheConnectionStateAndIsStored) {
  const toolkit::Finder autoConnect = byKey(Key("settings-auto-connect-switch"));
  EXPECT_EQ(tester().isEnabled(autoConnect), true) << "always enabled, also while the query runs";
  EXPECT_EQ(tester().isChecked(autoConnect), false);
  tester().tap(autoConnect);
  settle();
  EXPECT_TRUE(xray().autoConnectEnabled());
  EXPECT_EQ(tester().isChecked(autoConnect), true);
  EXPECT_EQ(message(), "Settings saved");
  // Reads the store itself, so the check covers what a later start would find and not just the
  // provider's value in memory.
  auto stored = world.store->getBool(kAutoConnectKey);
  ASSERT_TRUE(stored.isCompleted());
  EXPECT_EQ(stored.get(), true);
}

}  // namespace
}  // namespace app::testing
