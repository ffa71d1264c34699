// The profile tab in the running application, against the account backend over real HTTP.
#include <gtest/gtest.h>

#include "lib/ui/screens/profile_screen.h"
#include "lib/ui/screens/support_chat_screen.h"
#include "tests/lib/profile/profile_app.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/images.h"
#include "toolkit/material/progress.h"

namespace app::testing {
namespace {

using fixtures::kFixtureAccountId;
using fixtures::kFixtureTelegramId;
using toolkit::Key;
namespace Icons = toolkit::Icons;
using toolkit::find::byIcon;
using toolkit::find::byKey;
using toolkit::find::descendant;
using toolkit::find::byType;
using toolkit::find::text;

constexpr int kProfileTab = RootTabsScreenState::kProfileTab;

ProfileApp& onProfile(ProfileApp& app) {
  app.showTab(kProfileTab);
  return app;
}

TEST(ProfileTab, SignedOutShowsTheHeaderWithBothSignInsAndAFailedSignInShowsItsBannerBelow) {
  ProfileApp app("signed-out");
  onProfile(app);
  EXPECT_EQ(app.textOf(byKey(Key("profile-name"))), "Quorvel");
  EXPECT_EQ(app.textOf(byKey(Key("profile-email"))), "Subscription management is always at hand.");
  EXPECT_TRUE(app.shows(text("Link your Google account to synchronize subscriptions.")));
  EXPECT_TRUE(app.shows(text("Continue with Google")));
  EXPECT_TRUE(app.shows(text("Continue with Telegram")));
  // These cards belong to a signed-in account, except profile-error, which is listed because no
  // sign-in has failed yet. The tap below makes that one appear.
  for (const char* card : {"profile-manage", "profile-devices-card", "profile-hwid-card", "profile-information",
                           "profile-error", "profile-sign-out"}) {
    EXPECT_FALSE(app.shows(byKey(Key(card)))) << card;
  }

  // The build has no OAuth client: the Google sign-in fails with its own code and text.
  app.tap(byKey(Key("profile-sign-in-google")));
  // The result of this wait is not checked by itself; if it runs out, the ASSERT after it stops
  // the test. That one compares optionals, so a missing error is a plain mismatch and no empty
  // value is read.
  app.waitFor([&] { return !app.auth().isLoading(); });
  ASSERT_EQ(app.auth().lastError(), std::optional<std::string>("windowsClientIdMissing"));
  EXPECT_EQ(app.textOf(byKey(Key("profile-error"))),
            "Desktop login requires GOOGLE_WINDOWS_CLIENT_ID to be configured.");
  // A failed sign-in must leave the page in its signed-out form, with the banner as the addition.
  EXPECT_FALSE(app.shows(byKey(Key("profile-manage"))));
}

TEST(ProfileTab, SignedOutAndBusyShowsOnlyTheProgressIndicator) {
  ProfileApp app("signed-out");
  onProfile(app);
  // The code is requested and answered before anything is held, so the hold below catches only the
  // verification and keeps the sign-in in its busy state.
  auto requested = app.auth().requestTelegramLoginCode(kFixtureTelegramId);
  ASSERT_TRUE(app.waitFor([&] { return requested.isCompleted(); }));
  app.server.hold("POST /api/app/tg/verify-code");
  auto signIn = app.auth().signInWithTelegram(kFixtureTelegramId, fixtures::FakeAccountApi::kCode);
  // Once the request has reached the server the sign-in is certainly under way, and its answer
  // can't come before releaseAll().
  ASSERT_TRUE(app.waitFor([&] { return app.requests("/api/app/tg/verify-code") == 1; }));
  EXPECT_TRUE(app.shows(byKey(Key("profile-busy"))));
  EXPECT_FALSE(app.shows(byKey(Key("profile-header"))));
  app.server.releaseAll();
  ASSERT_TRUE(app.waitFor([&] { return signIn.isCompleted(); }));
  EXPECT_FALSE(app.shows(byKey(Key("profile-busy"))));
  EXPECT_EQ(app.textOf(byKey(Key("profile-name"))), "Alex Morgan");
}

TEST(ProfileTab, SignedInShowsTheAccountItsPillsAndEveryCard) {
  ProfileApp app("signed-in");
  onProfile(app);
  EXPECT_EQ(app.textOf(byKey(Key("profile-name"))), "Alex Morgan");
  EXPECT_EQ(app.textOf(byKey(Key("profile-email"))), fixtures::kFixtureAccountEmail);
  EXPECT_EQ(app.textOf(byKey(Key("profile-pill-active"))), "Active");
  EXPECT_TRUE(app.shows(byKey(Key("profile-pill-expiry"))));
  EXPECT_EQ(app.textOf(byKey(Key("profile-pill-plan"))), "Premium");
  EXPECT_FALSE(app.shows(byKey(Key("profile-trial")))) << "the trial is used";
  EXPECT_TRUE(app.shows(byKey(Key("profile-sync"))));
  for (const char* entry : {"Partner program", "Subscriptions", "News", "Support", "Logs", "About", "User Agreement",
                            "Privacy Policy", "Refund Policy", "Manage", "Device", "Information"}) {
    EXPECT_TRUE(app.shows(text(entry))) << entry;
  }
  // The devices come with a request of their own, so their subtitle is waited for separately. Any
  // text other than "Loading..." ends the wait, a failure too, and the next line tells them apart.
  ASSERT_TRUE(app.waitFor([&] { return app.textOf(byKey(Key("profile-devices-subtitle"))) != "Loading..."; }));
  EXPECT_EQ(app.textOf(byKey(Key("profile-devices-subtitle"))), "Devices: 2");
  EXPECT_EQ(app.textOf(byKey(Key("profile-hwid"))).size(), 64u) << "this device's HWID";
  EXPECT_FALSE(app.shows(byKey(Key("profile-error"))));
}

TEST(ProfileTab, AnExpiredAccountShowsInactiveWithoutAPlanAndOffersTheTrial) {
  ProfileApp app("signed-in-expired");
  onProfile(app);
  EXPECT_EQ(app.textOf(byKey(Key("profile-pill-inactive"))), "Inactive");
  EXPECT_FALSE(app.shows(byKey(Key("profile-pill-plan"))));
  // Only the beginning of the text is fixed here; what follows it is left open.
  EXPECT_TRUE(app.textOf(byKey(Key("profile-subscription-subtitle"))).starts_with("Inactive since "));
  EXPECT_EQ(app.textOf(byKey(Key("profile-trial"))), "Start free trial 15 days");
  EXPECT_FALSE(app.shows(byKey(Key("profile-sync")))) << "no subscription address";
  ASSERT_TRUE(app.waitFor([&] { return app.textOf(byKey(Key("profile-devices-subtitle"))) != "Loading..."; }));
  EXPECT_EQ(app.textOf(byKey(Key("profile-devices-subtitle"))), "No devices found");
  // Taken once the list has loaded, so a rise could only come from the tap. An empty list neither
  // opens the sheet nor asks again, whereas a tap on a failed list is a retry.
  const size_t before = app.requests("/api/app/hwid");
  app.tap(byKey(Key("profile-devices")));
  EXPECT_FALSE(app.shows(byKey(Key("profile-devices-sheet")))) << "nothing to list";
  EXPECT_EQ(app.requests("/api/app/hwid"), before);
}

TEST(ProfileTab, TheTrialReportsWhatTheBackendAnswered) {
  struct Case {
    const char* name;
    bool refused;
    const char* message;
  };
  for (const Case& c : {Case{"granted", false, "Trial activated"}, Case{"refused", true, "Could not activate trial"}}) {
    SCOPED_TRACE(c.name);
    // Each case gets an application and backend of its own, so the trial granted in the first
    // can't influence the second.
    ProfileApp app("signed-in-expired");
    onProfile(app);
    // The script decides what the answer is and the hold when it comes, so both go before the tap.
    // In the granted case nothing is scripted and the fake backend answers by itself.
    if (c.refused) app.server.script("POST /api/app/request-trial", {409, R"({"error":"trialAlreadyUsed"})"});
    app.server.hold("POST /api/app/request-trial");
    app.tap(byKey(Key("profile-trial")));
    ASSERT_TRUE(app.waitFor([&] { return app.requests("/api/app/request-trial") == 1; }));
    EXPECT_EQ(app.enabled(byKey(Key("profile-trial"))), false) << "busy while it runs";
    EXPECT_EQ(app.enabled(byKey(Key("profile-refresh"))), false);
    EXPECT_EQ(app.enabled(byKey(Key("profile-payment"))), true) << "the payment page stays open";
    app.server.releaseAll();
    ASSERT_TRUE(app.waitFor([&] { return !app.shownMessage().empty(); }));
    EXPECT_EQ(app.shownMessage(), c.message);
    // The refused flag doubles as the expected visibility: a granted trial removes the offer, a
    // refused one leaves it on the page.
    EXPECT_EQ(app.shows(byKey(Key("profile-trial"))), c.refused);
    if (c.refused) {
      // The code trialAlreadyUsed gets the general text in the banner, while the message above
      // speaks of the trial.
      EXPECT_EQ(app.textOf(byKey(Key("profile-error"))), "Could not complete authentication. Please retry.");
    } else {
      EXPECT_EQ(app.textOf(byKey(Key("profile-pill-active"))), "Active");
    }
  }
}

// "Subscription synchronized" only when the import into the connection engine succeeded.
TEST(ProfileTab, TheSyncIsJudgedByTheImportsOutcome) {
  struct Case {
    const char* name;
    int status;
    const char* message;
  };
  for (const Case& c : {Case{"imported", 200, "Subscription synchronized"},
                        Case{"the download fails", 500, "Could not synchronize subscription. Try again."}}) {
    SCOPED_TRACE(c.name);
    // The failure is placed on the download of the subscription address in the fixture world, not
    // on the account backend. With status 200 nothing is overridden and the fixture's usual answer
    // is imported.
    ProfileApp app("signed-in", [&](ProfileApp& a) {
      if (c.status != 200) a.world().http.answerJson("GET", fixtures::kFixtureSubscriptionUrl, "{}", c.status);
    });
    onProfile(app);
    app.tap(byKey(Key("profile-sync")));
    ASSERT_TRUE(app.waitFor([&] { return !app.shownMessage().empty(); }));
    EXPECT_EQ(app.shownMessage(), c.message);
  }
}

TEST(ProfileTab, RefreshAsksForTheDevicesAgainAndRenewsTheSessionAndTheProfile) {
  ProfileApp app("signed-in");
  onProfile(app);
  // The tab's first device request must be in before the refresh; otherwise the later count of 2
  // would not show that the refresh caused the second.
  ASSERT_TRUE(app.waitFor([&] { return app.requests("/api/app/hwid") == 1; }));
  const size_t refreshes = app.requests("/api/app/auth/refresh");
  app.tap(byKey(Key("profile-refresh")));
  // The profile count is absolute, while session refreshes are counted from a baseline: the tap is
  // expected to make the first profile request of this run.
  ASSERT_TRUE(app.waitFor([&] { return app.requests("/api/app/profile") == 1 && !app.auth().isLoading(); }));
  EXPECT_EQ(app.requests("/api/app/auth/refresh"), refreshes + 1);
  ASSERT_TRUE(app.waitFor([&] { return app.requests("/api/app/hwid") == 2; }));
  // The wait above ends as soon as the count is 2 and would miss a third request on its way.
  // Settling gives rebuilds the chance to send one before the count is read again.
  app.settle();
  EXPECT_EQ(app.requests("/api/app/hwid"), 2u) << "rebuilds do not ask again";
}

TEST(ProfileTab, AFailedDeviceListOffersARetryThatAsksAgain) {
  ProfileApp app("signed-in",
                 [](ProfileApp& a) { a.server.script("GET /api/app/hwid", {500, "<html>down</html>", "text/html"}); });
  onProfile(app);
  ASSERT_TRUE(app.waitFor([&] { return app.textOf(byKey(Key("profile-devices-subtitle"))) != "Loading..."; }));
  EXPECT_EQ(app.textOf(byKey(Key("profile-devices-subtitle"))), "Could not load. Tap to retry");
  // The total is the string "3" while the list holds one device. The subtitle is expected to
  // follow the total and accept it as text, giving "Devices: 3" and not 1. The device has no HWID,
  // which the sheet shows as a dash.
  app.server.script("GET /api/app/hwid", {200, R"({"total":"3","devices":[{"model":"PC","os":"Windows"}]})"});
  // Without the hold the retry could finish before "Loading..." is looked for.
  app.server.hold("GET /api/app/hwid");
  app.tap(byKey(Key("profile-devices")));
  ASSERT_TRUE(app.waitFor([&] { return app.requests("/api/app/hwid") == 2; }));
  EXPECT_EQ(app.textOf(byKey(Key("profile-devices-subtitle"))), "Loading...");
  app.server.releaseAll();
  ASSERT_TRUE(app.waitFor([&] { return app.textOf(byKey(Key("profile-devices-subtitle"))) == "Devices: 3"; }));
  // The same entry that retried a moment ago now opens the sheet, because the list has loaded and
  // is not empty.
  app.tap(byKey(Key("profile-devices")));
  ASSERT_TRUE(app.shows(byKey(Key("profile-devices-sheet"))));
  EXPECT_TRUE(app.shows(text("PC • Windows")));
  EXPECT_TRUE(app.shows(text("HWID: —")));
}

TEST(ProfileTab, TheDeviceSheetListsEveryDevice) {
  ProfileApp app("signed-in");
  onProfile(app);
  ASSERT_TRUE(app.waitFor([&] { return app.textOf(byKey(Key("profile-devices-subtitle"))) == "Devices: 2"; }));
  EXPECT_TRUE(app.shows(text("Account devices")));
  app.tap(byKey(Key("profile-devices")));
  EXPECT_TRUE(app.shows(text("ThinkPad X1 Carbon • Windows 11")));
  EXPECT_TRUE(app.shows(text("HWID: 9F2C-41AA-7B10")));
  EXPECT_TRUE(app.shows(text("Pixel 8 • Android 14")));
  EXPECT_TRUE(app.shows(text("HWID: 5D0E-88C3-2A71")));
  // Each row's icon is its kind of device.
  EXPECT_TRUE(app.shows(descendant(byKey(Key("profile-device-0")), byIcon(Icons::computer))));
  EXPECT_TRUE(app.shows(descendant(byKey(Key("profile-device-1")), byIcon(Icons::smartphone))));
  // This looks at the whole screen and not just the two rows, so the other phone icon may not
  // appear anywhere.
  EXPECT_FALSE(app.shows(byIcon(Icons::phone)));
}

TEST(ProfileTab, TheHwidIsCopiedWithAMessage) {
  ProfileApp app("signed-in");
  onProfile(app);
  const std::string hwid = app.textOf(byKey(Key("profile-hwid")));
  // The length check gives the comparison below its meaning: if the page showed an empty text, an
  // empty clipboard would match it.
  ASSERT_EQ(hwid.size(), 64u);
  app.tap(byKey(Key("profile-hwid-copy")));
  EXPECT_EQ(app.clipboardText(), hwid);
  EXPECT_EQ(app.shownMessage(), "HWID copied");
}

// After a sign-out and a sign-in with another account, nothing of the first account's devices
// is shown, and an answer for it that comes late is dropped.
TEST(ProfileTab, AnotherAccountNeverSeesThePreviousAccountsDevices) {
  // The second account exists before the app is used and has a Telegram id, because the test signs
  // in with that id later. No devices are given to it, which is why its card ends at "No devices
  // found".
  ProfileApp app("signed-in", [](ProfileApp& a) {
    fixtures::FakeAccount other;
    other.id = "u-3000";
    other.email = "kim@quorvel.test";
    other.name = "Kim";
    other.telegramId = "555";
    a.backend().addAccount(other);
  });
  onProfile(app);
  ASSERT_TRUE(app.waitFor([&] { return app.textOf(byKey(Key("profile-devices-subtitle"))) == "Devices: 2"; }));

  // A refresh whose device answer is held, then the account changes under it.
  app.server.hold("GET /api/app/hwid");
  app.tap(byKey(Key("profile-refresh")));
  ASSERT_TRUE(app.waitFor([&] { return app.requests("/api/app/hwid") == 2; }));
  ASSERT_TRUE(app.idle());
  app.tap(byKey(Key("profile-sign-out")));
  // Both conditions are needed: the user may already be gone while the sign-out is still running,
  // and the next sign-in should start from a finished one.
  ASSERT_TRUE(app.waitFor([&] { return !app.auth().user() && !app.auth().isLoading(); }));
  auto code = app.auth().requestTelegramLoginCode("555");
  ASSERT_TRUE(app.waitFor([&] { return code.isCompleted(); }));
  auto signIn = app.auth().signInWithTelegram("555", fixtures::FakeAccountApi::kCode);
  ASSERT_TRUE(app.waitFor([&] { return signIn.isCompleted(); }));
  EXPECT_EQ(app.textOf(byKey(Key("profile-name"))), "Kim");
  // Nothing has been released at this point, so a count shown here could only be left over from
  // the first account.
  EXPECT_EQ(app.textOf(byKey(Key("profile-devices-subtitle"))), "Loading...") << "not the first account's count";
  // This also lets go the answer meant for the first account. If it were applied, the card would
  // read "Devices: 2"; only the new account's own answer may fill it.
  app.server.releaseAll();
  ASSERT_TRUE(app.waitFor([&] { return app.textOf(byKey(Key("profile-devices-subtitle"))) == "No devices found"; }));
  app.tap(byKey(Key("profile-devices")));
  EXPECT_FALSE(app.shows(text("ThinkPad X1 Carbon • Windows 11")));
}

TEST(ProfileTab, ThePaymentPageIsTheServicesProfilePage) {
  ProfileApp app("signed-in");
  onProfile(app);
  app.tap(byKey(Key("profile-payment")));
  app.waitFor([&] { return !app.world().urls->launched().empty(); });
  // The whole list is compared, so a second launch from one tap would fail as well as a wrong
  // address.
  EXPECT_EQ(app.world().urls->launched(), std::vector<std::string>{app.server.base() + "/profile"});
}

TEST(ProfileTab, WithoutTheServicesAddressThePaymentButtonSaysSo) {
  // Set up by hand instead of through ProfileApp, because the backend address has to be emptied
  // before the application is created. The world is declared first and so outlives the app built
  // on it.
  fixtures::FixtureWorld world;
  fixtures::applyFixtureState(world, "returning");
  fixtures::applyFixtureState(world, "signed-in");
  AppEnvironment environment = world.environment();
  environment.backendBaseUrl.clear();
  RunningApp app(world, std::move(environment));
  app.letHomeRefreshPass();
  app.tester.tap(text("Profile"));
  app.settle();
  app.tester.tap(byKey(Key("profile-payment")));
  app.tester.pump();
  EXPECT_TRUE(app.tester.any(text("Payment is not available right now.")));
  // With an empty base, appending the page's path would leave a bare "/profile"; nothing of that
  // kind may be launched.
  EXPECT_TRUE(world.urls->launched().empty());
}

// The account picture is fetched only from an https address; anything else is refused without
// the address reaching the log.
TEST(ProfileTab, TheAvatarIsShownOnlyFromAnHttpsAddress) {
  struct Case {
    const char* name;
    const char* avatar;
    bool fetched;
  };
  // The last field drives two checks: the picture is shown exactly when it is true, and a refusal
  // is logged exactly when it is false.
  for (const Case& c : {Case{"https", "https://cdn.quorvel.test/a/alex.png", true},
                        Case{"plain http", "http://cdn.quorvel.test/a/alex.png", false},
                        Case{"a file", "file:///C:/Users/alex/secret.png", false},
                        Case{"a relative path", "/a/alex.png", false}}) {
    SCOPED_TRACE(c.name);
    ProfileApp app("signed-in");
    // The next profile answer carries the picture.
    app.server.script("GET /api/app/profile",
                      {200, dumpCompact(Json{{"user", {{"id", kFixtureAccountId}, {"email", "alex@quorvel.test"},
                                                       {"avatarUrl", c.avatar}}}})});
    onProfile(app);
    app.tap(byKey(Key("profile-refresh")));
    // The user object keeps the address as it was sent, even one that will be refused. Waiting for
    // it proves that the new profile is in place, so a missing picture means a refusal and not a
    // late answer.
    ASSERT_TRUE(app.waitFor([&] { return app.auth().user() && app.auth().user()->avatarUrl == c.avatar; }));
    EXPECT_EQ(app.shows(byKey(Key("profile-avatar-image"))), c.fetched);
    bool refusedLogged = false;
    for (const std::string& line : app.app().logLines()) {
      // Checked in every case, so an accepted address must stay out of the log just as a refused
      // one.
      EXPECT_EQ(line.find(c.avatar), std::string::npos) << line;
      refusedLogged = refusedLogged || line.find("Account picture refused") != std::string::npos;
    }
    EXPECT_EQ(refusedLogged, !c.fetched);
  }
}

}  // namespace
}  // namespace app::testing
