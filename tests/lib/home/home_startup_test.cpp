// The home tab's start-up steps in the running application: the language prompt and the
// first-run choice of a first start, the update check and its banner.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "lib/ui/providers/theme_provider.h"
#include "lib/ui/screens/home_screen.h"
#include "lib/ui/screens/profile_screen.h"
#include "lib/ui/theme/app_theme.h"
#include "lib/ui/widgets/update_dialog.h"
#include "platform/package_info.h"
#include "tests/lib/home/home_app.h"
#include "toolkit/material/navigator.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using std::chrono::seconds;
using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::byType;
using toolkit::find::text;

// The address the update check asks. Tests script an answer for it before the application starts,
// and it has to equal the requested address for that answer to be used.
const std::string kLatest = std::string(fixtures::kFixtureBackend) + "/api/app/latest";

// Counts the pages on the home tab's own navigator: 1 is the tab alone, 2 means a page was opened
// over it. The application has to be started, since the navigator's state is read through its key.
int homeDepth(HomeApp& app) {
  return int(app.shell().navigatorKey(RootTabsScreenState::kHomeTab).currentState<toolkit::NavigatorState>()->depth());
}

// Keeps "never stored" apart from a stored false: the first gives nullopt, and the tests rely on
// that to show that a question left open wrote no answer.
std::optional<bool> storedBool(FixtureWorld& world, const std::string& key) {
  auto value = world.store->getBool(key);
  return value.get();
}

// Walks through a complete first start for a signed-in user: the language first, then the choice
// of use, then the page that choice leads to. The second question must not appear before the first
// is answered, because it is asked in the language just chosen.
TEST(FirstStart, TheLanguagePromptCannotBeDismissedAndTheFirstRunChoiceFollowsIt) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "signed-in");
  // The "signed-in" state describes a user who has been here before, so both answers are taken out
  // again to make it a first start. This has to happen before the application reads the store.
  auto forgotten = world.store->remove("quorvel_locale_code");
  auto unanswered = world.store->remove(kOnboardingChoiceDoneKey);
  world.platformLocale = {"ru", "RU"};
  HomeApp app(world);
  ASSERT_TRUE(app.tester.any(byKey(Key("language-dialog"))));
  EXPECT_TRUE(app.tester.any(byKey(Key("language-auto-detected"))));
  EXPECT_EQ(app.tester.isSelected(byKey(Key("language-russian"))), true) << "the detected language is marked";
  // The window's corner lies outside the dialog, so this tap lands on the barrier around it.
  app.tester.tapAt({5, 5});
  app.settle();
  ASSERT_TRUE(app.tester.any(byKey(Key("language-dialog")))) << "a tap outside does not close it";
  EXPECT_FALSE(app.tester.any(byKey(Key("onboarding-dialog"))));

  // English is chosen although Russian was detected. The stored "en" then proves that the tap
  // decided, which choosing the preselected language could not show.
  app.tester.tap(byKey(Key("language-english")));
  app.settle();
  auto stored = world.store->getString("quorvel_locale_code");
  EXPECT_EQ(stored.get(), "en");
  EXPECT_TRUE(app.read<LocaleProvider>().hasUserChoice());
  const auto& requests = world.http.requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(),
                      "POST " + std::string(fixtures::kFixtureBackend) + "/api/app/user/language"),
            requests.end())
      << "signed in: the language goes to the backend";

  ASSERT_TRUE(app.tester.any(byKey(Key("onboarding-dialog"))));
  EXPECT_TRUE(app.shows("Welcome"));
  EXPECT_TRUE(app.shows("As a Universal Client"));
  app.tester.tapAt({5, 5});
  app.settle();
  ASSERT_TRUE(app.tester.any(byKey(Key("onboarding-dialog"))));
  app.tester.tap(byKey(Key("onboarding-subscriber")));
  app.settle();
  EXPECT_FALSE(app.tester.any(byKey(Key("onboarding-dialog"))));
  EXPECT_EQ(storedBool(world, kOnboardingChoiceDoneKey), true);
  // The subscriber's answer adds one page to the home tab's navigator, so the depth goes from 1 to
  // 2.
  EXPECT_EQ(homeDepth(app), 2) << "the profile opens on the home tab";
  EXPECT_TRUE(app.tester.any(byType<ProfileScreen>()));
}

TEST(FirstStart, TheUniversalClientAnswerIsStoredAndNothingOpens) {
  // No fixture state is applied: an untouched world has neither a language nor a first-run answer
  // nor a signed-in user, which makes it a first start.
  FixtureWorld world;
  HomeApp app(world);
  app.tester.tap(byKey(Key("language-russian")));
  app.settle();
  ASSERT_TRUE(app.tester.any(byKey(Key("onboarding-dialog"))));
  EXPECT_TRUE(app.shows("Добро пожаловать")) << "asked in the language just chosen";
  // The tab bar is drawn outside the home tab, so a question covering just the tab's own navigator
  // would let this tap switch to the settings.
  app.tester.tap(byKey(Key("root-tab-" + std::to_string(RootTabsScreenState::kSettingsTab))));
  app.settle();
  EXPECT_EQ(app.shell().currentIndex(), RootTabsScreenState::kHomeTab) << "the question covers the tab bar too";
  ASSERT_TRUE(app.tester.any(byKey(Key("onboarding-dialog"))));
  const auto& requests = world.http.requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const std::string& r) { return r.find("/api/app/user/language") != std::string::npos; }),
            0)
      << "not signed in: nothing is sent";
  app.tester.tap(byKey(Key("onboarding-client")));
  app.settle();
  EXPECT_EQ(storedBool(world, kOnboardingChoiceDoneKey), true);
  EXPECT_EQ(homeDepth(app), 1);
}

// Escape is another way to close a dialog besides tapping outside it, and both questions must
// refuse it. An unanswered question may not leave a value behind either, or the next start would
// take it for an answer.
TEST(FirstStart, EscapeLeavesBothQuestionsOpenAndStoresNothing) {
  FixtureWorld world;
  HomeApp app(world);
  ASSERT_TRUE(app.tester.any(byKey(Key("language-dialog"))));
  app.pressEscape();
  app.settle();
  ASSERT_TRUE(app.tester.any(byKey(Key("language-dialog"))));
  EXPECT_EQ(world.store->getString("quorvel_locale_code").get(), std::nullopt);
  EXPECT_FALSE(app.read<LocaleProvider>().hasUserChoice());
  EXPECT_FALSE(app.tester.any(byKey(Key("onboarding-dialog"))));

  app.tester.tap(byKey(Key("language-english")));
  app.settle();
  ASSERT_TRUE(app.tester.any(byKey(Key("onboarding-dialog"))));
  app.pressEscape();
  app.settle();
  ASSERT_TRUE(app.tester.any(byKey(Key("onboarding-dialog"))));
  // Still nullopt and not false: Escape must not count as a negative answer.
  EXPECT_EQ(storedBool(world, kOnboardingChoiceDoneKey), std::nullopt);
  app.tester.tap(byKey(Key("onboarding-client")));
  app.settle();
  EXPECT_EQ(storedBool(world, kOnboardingChoiceDoneKey), true);
}

// A stored language marks a user who has started before, so the first-run choice is not caught up
// on later, even though its answer is missing. The missing answer is not filled in silently
// either.
TEST(FirstStart, AStoredLanguageAsksNothingEvenWithoutTheFirstRunAnswer) {
  FixtureWorld world;
  auto chosen = world.store->setString("quorvel_locale_code", "ru");
  HomeApp app(world);
  EXPECT_FALSE(app.tester.any(byKey(Key("language-dialog"))));
  EXPECT_FALSE(app.tester.any(byKey(Key("onboarding-dialog"))));
  EXPECT_EQ(storedBool(world, kOnboardingChoiceDoneKey), std::nullopt);
}

// The reverse of the case before: the choice is stored and the language is not. The language is
// asked and answered, and the step that would follow it is skipped.
TEST(FirstStart, TheFirstRunChoiceAnsweredOnceNeverComesBack) {
  FixtureWorld world;
  auto answered = world.store->setBool(kOnboardingChoiceDoneKey, true);
  HomeApp app(world);
  app.tester.tap(byKey(Key("language-english")));
  app.settle();
  EXPECT_FALSE(app.tester.any(byKey(Key("onboarding-dialog"))));
}

// ---- Update check ---------------------------------------------------------------------------

class UpdateCheck : public ::testing::Test {
 protected:
  // The answer is scripted before the application is built because the check runs during its
  // start. The "returning" state keeps the first-start questions away, since their barrier would
  // cover the banner.
  void start(const std::string& latestAnswer) {
    fixtures::applyFixtureState(world, "returning");
    world.http.answerJson("GET", kLatest, latestAnswer);
    app.emplace(world);
  }
  FixtureWorld world;
  // Optional so that a test can finish arranging the world before the application starts. Declared
  // after the world, it is destroyed before it.
  std::optional<HomeApp> app;
};

// 99.0.0 stands for a version far above the running one. The answer has an address for a page but
// no installer, so the button opens the browser and not the update dialog.
TEST_F(UpdateCheck, ANewerVersionShowsTheBannerUntilAButtonIsPressed) {
  start(R"({"version":"99.0.0","url":"https://quorvel.test/download"})");
  ASSERT_TRUE(app->tester.any(byKey(Key("update-banner"))));
  EXPECT_TRUE(app->shows("A new version is available (99.0.0)."));
  // Thirty seconds is far longer than the 3 s a result message lasts, so a banner with a timeout
  // like theirs would be gone by now.
  app->run(seconds(30));
  EXPECT_TRUE(app->tester.any(byKey(Key("update-banner")))) << "the banner stays";
  app->tapKey("update-banner-update");
  app->settle();
  EXPECT_FALSE(app->tester.any(byKey(Key("update-banner"))));
  EXPECT_EQ(world.urls->launched(), (std::vector<std::string>{"https://quorvel.test/download"}))
      << "without an installer the page opens in the browser";
  EXPECT_FALSE(app->tester.any(byKey(Key("update-dialog"))));
}

TEST_F(UpdateCheck, TheBannerLeavesTheAppBarUsableAndTakesTheThemesColours) {
  start(R"({"version":"99.0.0"})");
  // Looks the widget up anew at each call. The second call then sees the banner rebuilt for the
  // dark theme and not the colour it had before the switch.
  auto fill = [&] { return app->tester.widget<toolkit::Container>(byKey(Key("material-banner"))).options.color; };
  ASSERT_TRUE(app->tester.any(byKey(Key("material-banner"))));
  EXPECT_EQ(fill(), AppTheme::lightTheme().colorScheme.surfaceVariant);
  EXPECT_GE(app->tester.rectOf(byKey(Key("material-banner"))).top,
            app->tester.rectOf(byKey(Key("theme-toggle"))).bottom())
      << "below the app bar";
  app->tapKey("theme-toggle");
  app->settle();
  EXPECT_EQ(app->read<ThemeProvider>().mode(), toolkit::ThemeMode::dark) << "the theme button takes its tap";
  EXPECT_EQ(fill(), AppTheme::darkTheme().colorScheme.surfaceVariant);
  EXPECT_TRUE(app->shows("A new version is available (99.0.0)."));
}

TEST_F(UpdateCheck, TheBannerIsBeneathTheFirstStartsLanguageQuestion) {
  // Arranged by hand, not through start, because that applies the "returning" state and this test
  // needs the questions of a first start.
  world.http.answerJson("GET", kLatest, R"({"version":"99.0.0","url":"https://quorvel.test/download"})");
  app.emplace(world);
  ASSERT_TRUE(app->tester.any(byKey(Key("language-dialog"))));
  ASSERT_TRUE(app->tester.any(byKey(Key("update-banner"))));
  // Both taps are aimed at the banner's buttons while the dialog is open, so the barrier takes
  // them. The banner staying and the empty list of launched addresses show that neither arrived.
  app->tapKey("update-banner-update");
  app->tapKey("update-banner-cancel");
  app->settle();
  EXPECT_TRUE(app->tester.any(byKey(Key("update-banner")))) << "its buttons are under the barrier";
  EXPECT_TRUE(world.urls->launched().empty());
  app->tester.tap(byKey(Key("language-english")));
  app->settle();
  app->tester.tap(byKey(Key("onboarding-client")));
  app->settle();
  // The same tap works once both questions are answered, which shows that the barrier stopped it
  // earlier and not a fault in the button.
  app->tapKey("update-banner-update");
  app->settle();
  EXPECT_EQ(world.urls->launched(), (std::vector<std::string>{"https://quorvel.test/download"}));
}

TEST_F(UpdateCheck, CancelHidesTheBanner) {
  start(R"({"version":"99.0.0"})");
  app->tapKey("update-banner-cancel");
  app->settle();
  EXPECT_FALSE(app->tester.any(byKey(Key("update-banner"))));
  EXPECT_TRUE(world.urls->launched().empty());
}

// The address comes from the server's answer and would be handed to the system to open, where a
// file address could start a program. It is turned down before the launcher is called, and the log
// gives the reason without repeating the address.
TEST_F(UpdateCheck, AnAddressThatIsNotAWebPageIsRefusedAndLoggedWithoutItself) {
  start(R"({"version":"99.0.0","url":"file:///C:/Windows/System32/calc.exe"})");
  app->tapKey("update-banner-update");
  app->settle();
  EXPECT_TRUE(world.urls->launched().empty());
  EXPECT_TRUE(app->logged("Link not opened: not an absolute http or https address"));
  for (const std::string& line : app->logLines()) EXPECT_EQ(line.find("calc.exe"), std::string::npos) << line;
}

class RefusingLauncher : public platform::UrlLauncher {
 public:
  // Reports a refusal as an already completed false and not as an exception, so the application
  // has to look at the result to notice it.
  toolkit::Future<bool> launch(std::string) override { return toolkit::Future<bool>::value(false); }
};

// The path and the query of an update address may carry something personal, so the log names just
// the scheme and host. The two searches at the end cover one part each: k7Qe9 is in the path, the
// token in the query.
TEST_F(UpdateCheck, APageTheBrowserDoesNotOpenIsLoggedByItsSiteAlone) {
  fixtures::applyFixtureState(world, "returning");
  world.http.answerJson("GET", kLatest,
                        R"({"version":"99.0.0","url":"https://quorvel.test/download/k7Qe9?token=s3cr3t-t0ken"})");
  AppEnvironment environment = world.environment();
  // The launcher is exchanged in the environment before it is handed over, so the application
  // never gets the world's recording one.
  environment.services.urlLauncher = std::make_shared<RefusingLauncher>();
  app.emplace(world, std::move(environment));
  app->tapKey("update-banner-update");
  app->settle();
  EXPECT_TRUE(app->logged("Opening the update's page failed: Could not launch a page of https://quorvel.test"));
  for (const std::string& line : app->logLines()) {
    EXPECT_EQ(line.find("s3cr3t-t0ken"), std::string::npos) << line;
    EXPECT_EQ(line.find("k7Qe9"), std::string::npos) << line;
  }
}

TEST_F(UpdateCheck, NoBannerForTheSameOrAnOlderVersionOrAnotherBuildOfIt) {
  // Taken from the running build so that the test keeps its meaning when the version is raised.
  // The suffix "+7" names another build of the same version and must compare as equal, not as
  // newer.
  const std::string running = platform::PackageInfo::current().version;
  for (const std::string& version : {running, running + "+7", std::string("0.9.9")}) {
    SCOPED_TRACE(version);
    // Each version gets a world and an application of its own, since the check belongs to the
    // start. The fixture's own application stays unbuilt in this test.
    FixtureWorld local;
    fixtures::applyFixtureState(local, "returning");
    local.http.answerJson("GET", kLatest, R"({"version":")" + version + R"("})");
    HomeApp started(local);
    EXPECT_FALSE(started.tester.any(byKey(Key("update-banner"))));
  }
  // A failed check looks the same as being up to date: status 500 brings up no banner.
  FixtureWorld failing;
  fixtures::applyFixtureState(failing, "returning");
  failing.http.answerJson("GET", kLatest, "{}", 500);
  HomeApp started(failing);
  EXPECT_FALSE(started.tester.any(byKey(Key("update-banner"))));
}

TEST_F(UpdateCheck, AnInstallableVersionOpensTheUpdateDialog) {
  // A download address together with a checksum is what makes the version installable. The
  // checksum is 64 hexadecimal digits, the length of a SHA-256 value, so it is well formed even
  // though no file matches it.
  start(R"({"version":"99.0.0","url":"https://quorvel.test/download",)"
        R"("download_url":"https://quorvel.test/Quorvel-99.exe","sha256":")" +
        std::string(64, 'a') + R"("})");
  app->tapKey("update-banner-update");
  app->settle();
  ASSERT_TRUE(app->tester.any(byKey(Key("update-dialog"))));
  EXPECT_TRUE(app->shows("Update to 99.0.0"));
  // The scripted backend has no installer: the download fails and the site is offered.
  auto& dialog = app->tester.state<UpdateDialogState>(byKey(Key("update-dialog")));
  // The update's folder is made off the UI thread.
  ASSERT_TRUE(app->tester.loop().runUntil(
      [&] {
        // The dialog moves on through work that comes back to the loop, and the pump draws what
        // has arrived so far. The limit of 30 s ends the wait if the failure never shows.
        app->tester.pump();
        return dialog.stage() == UpdateDialogState::Stage::failed;
      },
      std::chrono::seconds(30)));
  app->settle();
  app->tapKey("update-open-site");
  app->settle();
  // The site's own page is opened and not the installer's address, which has just failed.
  EXPECT_EQ(world.urls->launched(), (std::vector<std::string>{"https://quorvel.test/download"}));
  EXPECT_FALSE(app->tester.any(byKey(Key("update-dialog"))));
  // No exit was requested: the application may quit for an installer only when there is one to
  // run.
  EXPECT_TRUE(world.exitCodes.empty());
}

// The preference file as another program or a damaged profile leaves it, beside the fixtures.
class StoredPreferences : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return world.folder() / "roaming" / "Quorvel" / "preferences.json"; }
  void write(const std::string& json) const {
    std::filesystem::create_directories(file().parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the application opens the file. Binary mode keeps the line ends as they are given.
    std::ofstream(file(), std::ios::binary) << json;
  }
  std::string bytes() const {
    // A file that does not exist leaves the stream failed, and reading it gives an empty string.
    // The polling below can therefore start before the first save.
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The file's save runs on a worker: until it holds `text` (a generous bound).
  bool eventuallyHolds(const std::string& text) const {
    // At most 600 rounds of 50 ms, so 30 s. This is real time and not the tester's clock, because
    // the save runs on a worker thread that the simulated time does not move.
    for (int i = 0; i < 600 && bytes().find(text) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return bytes().find(text) != std::string::npos;
  }
  FixtureWorld world;
};

// Settings that cannot be read are no first start: nothing is asked (no answer could be kept),
// the user is told once, in the interface's language, and the file stays as it was.
TEST_F(StoredPreferences, AFileThatCannotBeReadIsToldOnceAndNothingIsAsked) {
  for (const char* language : {"en", "ru"}) {
    // Hides the fixture's world on purpose: each language starts with its own folder, so the first
    // round leaves nothing behind for the second.
    FixtureWorld world;
    world.platformLocale = {language, ""};
    const std::filesystem::path file = world.folder() / "roaming" / "Quorvel" / "preferences.json";
    std::filesystem::create_directories(file);  // a folder where the file belongs: never readable
    auto store = openFilePreferences(file);
    ASSERT_TRUE(store->unreadable());
    HomeApp app(world, environmentOver(world, store));
    EXPECT_FALSE(app.tester.any(byKey(Key("language-dialog")))) << language;
    EXPECT_FALSE(app.tester.any(byKey(Key("onboarding-dialog")))) << language;
    ASSERT_TRUE(app.showingBar("settings-unreadable")) << language;
    const std::string told = std::string(language) == "en"
                                 ? "Your settings could not be read: another program may be using them, or access to "
                                   "them is refused. Nothing was changed; close that program and start Quorvel again."
                                 : "Не удалось прочитать ваши настройки: их может использовать другая программа или "
                                   "доступ к ним запрещён. Ничего не изменено; закройте ту программу и запустите Quorvel снова.";
    EXPECT_TRUE(app.shows(told)) << language;
    // Leaving the home tab and coming back gives the message a chance to appear again; telling it
    // once means once per start and not once per visit.
    app.tester.tap(byKey(Key("root-tab-" + std::to_string(RootTabsScreenState::kSettingsTab))));
    app.settle();
    app.tester.tap(byKey(Key("root-tab-" + std::to_string(RootTabsScreenState::kHomeTab))));
    app.settle();
    app.run(kUnreadableSettingsMessage + toolkit::Duration(1000));
    EXPECT_FALSE(app.showingBar("settings-unreadable")) << "told once: " << language;
    EXPECT_EQ(app.messages().queuedSnackBars(), 0u) << language;
    // The folder still stands where the file belongs, so nothing was saved over it and the
    // application did not clear it away.
    EXPECT_TRUE(std::filesystem::is_directory(file)) << language;
  }
}

// A language stored as something else than a text counts as none: it is asked, and the answer
// is stored in its place, so the next start asks nothing.
TEST_F(StoredPreferences, ALanguageOfTheWrongTypeIsAskedAndTheAnswerReplacesIt) {
  // The language is an object where a text belongs, while the other two values are sound. The
  // first-run choice counts as answered, so the language is the one question left to ask.
  write(R"({"quorvel_locale_code":{"en":true},"onboarding_choice_done":true,"theme":"dark"})");
  {
    HomeApp app(world, environmentOver(world, openFilePreferences(file())));
    ASSERT_TRUE(app.tester.any(byKey(Key("language-dialog"))));
    app.tester.tap(byKey(Key("language-russian")));
    app.settle();
    EXPECT_FALSE(app.tester.any(byKey(Key("language-dialog"))));
  }
  // The first application is gone by now, as its block has ended. The file is polled because the
  // save may still be under way on its worker.
  EXPECT_TRUE(eventuallyHolds(R"("quorvel_locale_code":"ru")")) << bytes();
  EXPECT_NE(bytes().find(R"("theme":"dark")"), std::string::npos) << "the other keys stay: " << bytes();
  // Opens the file anew, so this start knows only what reached the disk and nothing the first
  // store held in memory.
  HomeApp again(world, environmentOver(world, openFilePreferences(file())));
  EXPECT_FALSE(again.tester.any(byKey(Key("language-dialog"))));
  EXPECT_TRUE(again.read<LocaleProvider>().hasUserChoice());
  EXPECT_EQ(again.read<LocaleProvider>().locale(), (toolkit::Locale{"ru", ""}));
}

}  // namespace
}  // namespace app::testing
