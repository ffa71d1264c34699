// The Telegram sign-in dialog, opened from the profile tab, against the account backend.
#include <gtest/gtest.h>

#include "tests/lib/profile/profile_app.h"
#include "toolkit/widgets/editable_text.h"

namespace app::testing {
namespace {

using fixtures::kFixtureTelegramId;
using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::text;

// A finder describes a key, not a widget already found: the same constants are asked before and
// after the tree changes. A key that no longer matches the dialog's would let the
// EXPECT_FALSE(shows(...)) checks pass without testing anything.
const toolkit::Finder kDialog = byKey(Key("telegram-login-dialog"));
const toolkit::Finder kIdField = byKey(Key("telegram-id"));
const toolkit::Finder kCodeField = byKey(Key("telegram-code"));
const toolkit::Finder kMain = byKey(Key("telegram-main"));
const toolkit::Finder kResend = byKey(Key("telegram-resend"));
const toolkit::Finder kCancel = byKey(Key("telegram-cancel"));
const toolkit::Finder kError = byKey(Key("telegram-error"));
const toolkit::Finder kInfo = byKey(Key("telegram-info"));

// showTab waits for running account operations to end before the button is tapped, and tap settles
// afterwards. Nothing is asserted here, so a test that depends on the open dialog has to check it.
void openDialog(ProfileApp& app) {
  app.showTab(RootTabsScreenState::kProfileTab);
  app.tap(byKey(Key("profile-sign-in-telegram")));
}

// Gives each test its own application and server with the dialog already opened. The constructor
// passes no start-up hook, so tests that must prepare the backend before the application starts
// build a ProfileApp themselves.
class TelegramDialog : public ::testing::Test {
 protected:
  TelegramDialog() : app("signed-out") { openDialog(app); }
  void enter(const toolkit::Finder& field, const std::string& value) {
    app.tester().enterText(field, value);
    app.settle();
  }
  // Presses the main button and waits for the answer.
  void press(const toolkit::Finder& button, const std::string& path) {
    // Counted before the tap, so an earlier request to the same path cannot satisfy the wait: a
    // resend starts at 1 and needs 2. The count rises when the request arrives, hence the second
    // condition, which holds until loading has ended. A failed ASSERT leaves only this method, not
    // the calling test.
    const size_t before = app.requests(path);
    app.tap(button);
    ASSERT_TRUE(app.waitFor([&] { return app.requests(path) > before && !app.auth().isLoading(); }));
  }
  std::string bodyOf(size_t index) { return app.server.requests().at(index).body; }

  ProfileApp app;
};

TEST_F(TelegramDialog, AnEmptyIdSendsNothing) {
  ASSERT_TRUE(app.shows(kDialog));
  EXPECT_TRUE(app.shows(text("Sign in with Telegram")));
  EXPECT_EQ(app.textOf(kMain), "Send code");
  enter(kIdField, "   ");
  // A plain tap, since press would wait for a request that must not come. Three blanks count as no
  // ID.
  app.tap(kMain);
  EXPECT_EQ(app.textOf(kError), "Enter your Telegram ID.");
  EXPECT_EQ(app.requests("/api/app/tg/request-code"), 0u);
  EXPECT_FALSE(app.shows(kCodeField));
}

TEST(TelegramDialogAnswers, TheCodeRequestsAnswerDecidesTheInfoText) {
  struct Case {
    const char* name;
    std::function<void(ProfileApp&)> script;
    const char* info;
  };
  // Only a whole-number cooldown changes the text: 42 gives "Please wait 42s", while the string
  // "42" or a missing figure gives the sent message, even when sent is false.
  const Case cases[] = {
      {"sent", [](ProfileApp&) {}, "Code was sent to the Telegram bot."},
      {"cooling down", [](ProfileApp& a) { a.backend().coolDown(kFixtureTelegramId, 42); },
       "Please wait 42s and try again."},
      {"not sent, no cooldown", [](ProfileApp& a) { a.server.script("POST /api/app/tg/request-code", {200, R"({"sent":false})"}); },
       "Code was sent to the Telegram bot."},
      {"a cooldown that is not a whole number",
       [](ProfileApp& a) {
         a.server.script("POST /api/app/tg/request-code", {200, R"({"sent":false,"cooldown_seconds":"42"})"});
       },
       "Code was sent to the Telegram bot."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new application for each row keeps a cooldown or a scripted answer from reaching the next
    // one.
    ProfileApp fresh("signed-out", c.script);
    openDialog(fresh);
    fresh.tester().enterText(kIdField, "  " + std::string(kFixtureTelegramId) + " ");
    fresh.tap(kMain);
    ASSERT_TRUE(fresh.waitFor([&] { return fresh.shows(kInfo); }));
    EXPECT_EQ(fresh.textOf(kInfo), c.info);
    EXPECT_TRUE(fresh.shows(kCodeField)) << "the code step either way";
    EXPECT_FALSE(fresh.shows(kError));
    // back() is the latest request on any path, so this relies on nothing else reaching the server
    // after the code request.
    EXPECT_EQ(fresh.server.requests().back().body, R"({"telegram_user_id":"123456789"})") << "trimmed";
  }
}

TEST_F(TelegramDialog, TheCodeStepKeepsTheIdAndAsksAgainForIt) {
  enter(kIdField, kFixtureTelegramId);
  press(kMain, "/api/app/tg/request-code");
  EXPECT_EQ(app.textOf(kMain), "Sign in");
  // enabled returns an optional. Comparing it with false also fails when there is no value,
  // whereas EXPECT_FALSE would accept exactly that case.
  EXPECT_EQ(app.enabled(kIdField), false);
  // Reads the EditableText inside the keyed field, so the typed value is compared and not other
  // text the field may hold.
  EXPECT_EQ(app.textOf(toolkit::find::descendant(kIdField, toolkit::find::byType<toolkit::EditableText>())),
            kFixtureTelegramId);
  EXPECT_EQ(app.enabled(kResend), true) << "no countdown";
  press(kResend, "/api/app/tg/request-code");
  EXPECT_EQ(app.requests("/api/app/tg/request-code"), 2u);
  EXPECT_EQ(app.server.requests().back().body, R"({"telegram_user_id":"123456789"})");

  enter(kCodeField, "  ");
  app.tap(kMain);
  EXPECT_EQ(app.textOf(kError), "Enter the code from the bot.");
  EXPECT_FALSE(app.shows(kInfo)) << "the info text goes with a new error";
  EXPECT_EQ(app.requests("/api/app/tg/verify-code"), 0u);

  enter(kCodeField, "000000");
  press(kMain, "/api/app/tg/verify-code");
  EXPECT_EQ(app.textOf(kError), "Invalid code.");
  EXPECT_TRUE(app.shows(kCodeField)) << "still at the code step";
  EXPECT_TRUE(app.shows(kDialog));

  // Enter in the code field signs in; the dialog closes and the account is shown.
  enter(kCodeField, fixtures::FakeAccountApi::kCode);
  app.tester().submit(kCodeField);
  // Waits for both conditions, so the name below is read only once the account is set and the
  // dialog is gone.
  ASSERT_TRUE(app.waitFor([&] { return app.auth().user().has_value() && !app.shows(kDialog); }));
  EXPECT_EQ(app.textOf(byKey(Key("profile-name"))), "Alex Morgan");
}

TEST(TelegramDialogAnswers, FailuresShowTheirTextsAndTheDialogStaysOpen) {
  struct Case {
    const char* name;
    std::string id;
    std::function<void(ProfileApp&)> script;
    const char* error;
  };
  // The error code in the body picks the text: 502 with send_failed has its own, while a 500
  // carrying HTML has no code and shares the general text with a 200 that is not JSON. The first
  // row needs no script, since the fake backend itself does not know 999.
  const Case cases[] = {
      {"an id the bot does not know", "999", [](ProfileApp&) {}, "Telegram ID not found. Message our bot and press Start first."},
      {"the bot could not send", kFixtureTelegramId,
       [](ProfileApp& a) { a.server.script("POST /api/app/tg/request-code", {502, R"({"error":"send_failed"})"}); },
       "Failed to send the code. Try again later."},
      {"an answer that is not JSON", kFixtureTelegramId,
       [](ProfileApp& a) { a.server.script("POST /api/app/tg/request-code", {200, "<html>", "text/html"}); },
       "Error. Please try again later."},
      {"a rejection without a code", kFixtureTelegramId,
       [](ProfileApp& a) { a.server.script("POST /api/app/tg/request-code", {500, "<html>down</html>", "text/html"}); },
       "Error. Please try again later."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileApp fresh("signed-out", c.script);
    openDialog(fresh);
    fresh.tester().enterText(kIdField, c.id);
    fresh.tap(kMain);
    ASSERT_TRUE(fresh.waitFor([&] { return fresh.shows(kError); }));
    EXPECT_EQ(fresh.textOf(kError), c.error);
    EXPECT_FALSE(fresh.shows(kCodeField)) << "the step stays";
    EXPECT_TRUE(fresh.shows(kDialog));
    EXPECT_FALSE(fresh.auth().lastError()) << "the dialog shows its failures, the banner none";
  }
}

TEST_F(TelegramDialog, WhileARequestRunsEverythingIsDisabledAndATimeOutShowsTheGeneralText) {
  enter(kIdField, kFixtureTelegramId);
  press(kMain, "/api/app/tg/request-code");
  // Held only now, because the first request had to be answered for the dialog to reach the code
  // step with its Resend button.
  app.server.hold("POST /api/app/tg/request-code");
  app.tap(kResend);
  // A held request is still counted on arrival, so the controls below are checked while it is in
  // flight. press would not do here, as it also waits for loading to end.
  ASSERT_TRUE(app.waitFor([&] { return app.requests("/api/app/tg/request-code") == 2; }));
  for (const toolkit::Finder& control : {kIdField, kCodeField, kMain, kResend, kCancel}) {
    EXPECT_EQ(app.enabled(control), false) << control.description;
  }
  // This is virtual time: the time-out fires without 21 real seconds passing, while the server
  // still holds the answer.
  app.pump(std::chrono::seconds(21));  // past the request's limit
  ASSERT_TRUE(app.waitFor([&] { return app.shows(kError); }));
  EXPECT_EQ(app.textOf(kError), "Error. Please try again later.");
  EXPECT_EQ(app.enabled(kMain), true);
  EXPECT_EQ(app.enabled(kCodeField), true);
  app.server.releaseAll();
}

TEST_F(TelegramDialog, CancelAndATapOutsideCloseIt) {
  app.tap(kCancel);
  EXPECT_FALSE(app.shows(kDialog));
  app.tap(byKey(Key("profile-sign-in-telegram")));
  ASSERT_TRUE(app.shows(kDialog));
  // A point near the surface's corner, outside the dialog.
  app.tester().tapAt({5, 5});
  app.settle();
  EXPECT_FALSE(app.shows(kDialog));
}

// A sign-in still running when the dialog has closed changes nothing visible in it, and the
// page it was opened from stays where it was.
TEST_F(TelegramDialog, AnAnswerAfterTheDialogClosedClosesNothingElse) {
  enter(kIdField, kFixtureTelegramId);
  press(kMain, "/api/app/tg/request-code");
  enter(kCodeField, fixtures::FakeAccountApi::kCode);
  app.server.hold("POST /api/app/tg/verify-code");
  app.tap(kMain);
  ASSERT_TRUE(app.waitFor([&] { return app.requests("/api/app/tg/verify-code") == 1; }));
  app.tester().tapAt({5, 5});  // the barrier
  app.settle();
  ASSERT_FALSE(app.shows(kDialog));
  // Taken once the dialog has gone, so a late answer that popped again would lower it.
  const size_t depth = app.tabNavigator().depth();
  app.server.releaseAll();
  // Without this wait the depth could be compared before the answer was handled, and the test
  // would pass without having tested it.
  ASSERT_TRUE(app.waitFor([&] { return app.auth().user().has_value() && !app.auth().isLoading(); }));
  EXPECT_EQ(app.tabNavigator().depth(), depth) << "no second pop";
  EXPECT_TRUE(app.shows(byKey(Key("profile-header"))));
}

}  // namespace
}  // namespace app::testing
