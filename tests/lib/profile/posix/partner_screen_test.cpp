// The partner programme page against the account backend: figures, the referral link, buying
// days and the payout request.
#include <gtest/gtest.h>

#include "lib/ui/screens/partner_program_screen.h"
#include "tests/lib/profile/profile_app.h"

namespace app::testing {
namespace {

using fixtures::kFixtureAccountId;
using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::text;

// Each finder is built from a key alone, without an app, so the same four constants serve every
// test's own ProfileApp.
const toolkit::Finder kSpend = byKey(Key("partner-spend"));
const toolkit::Finder kWithdraw = byKey(Key("partner-withdraw"));
const toolkit::Finder kWithdrawDialog = byKey(Key("partner-withdraw-dialog"));
const toolkit::Finder kSubmit = byKey(Key("partner-withdraw-submit"));

// Takes the path a user takes: the profile tab has to be showing before its partner entry can be
// tapped. The signed-out test doesn't come this way and pushes the page itself.
void openPartner(ProfileApp& app) {
  app.showTab(RootTabsScreenState::kProfileTab);
  app.tap(byKey(Key("profile-partner")));
}

// Returns the parsed body of the newest request to the path, whatever was sent to other paths
// after it. With no match the result is a null Json, which differs from any object a test expects,
// so a request that was never sent fails the comparison instead of crashing.
Json lastBody(ProfileApp& app, const std::string& path) {
  // The named local keeps rbegin and rend on one and the same vector; iterators from two separate
  // calls could belong to different lists.
  const std::vector<RecordedRequest> requests = app.server.requests();
  for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
    if (it->path == path) return Json::parse(it->body);
  }
  return nullptr;
}

TEST(PartnerProgram, ShowsTheAccountsFiguresInRublesAndCopiesItsLink) {
  ProfileApp app("signed-in");
  openPartner(app);
  EXPECT_TRUE(app.shows(text("Partner program")));
  const std::pair<const char*, const char*> rows[] = {
      {"partner-invited", "7"},           {"partner-active", "3"},          {"partner-available", "1520.50 \u20BD"},
      {"partner-hold", "450 \u20BD"},     {"partner-withdraw-requested", "0 \u20BD"},
      {"partner-withdrawn", "3000 \u20BD"}, {"partner-spent", "240 \u20BD"},
  };
  for (const auto& [key, value] : rows) EXPECT_EQ(app.textOf(byKey(Key(key))), value) << key;
  EXPECT_EQ(app.textOf(byKey(Key("partner-can-buy-days"))), "Can extend subscription for 152 days");
  EXPECT_EQ(app.textOf(byKey(Key("partner-link"))), "https://quorvel.test/?ref=alex");
  app.tap(byKey(Key("partner-copy-link")));
  EXPECT_EQ(app.clipboardText(), "https://quorvel.test/?ref=alex");
  EXPECT_EQ(app.shownMessage(), "Referral link copied");
  EXPECT_EQ(app.enabled(kSpend), true);
  EXPECT_EQ(app.enabled(kWithdraw), true);
}

TEST(PartnerProgram, WithoutALinkTheFallbackCarriesTheIdAndWithoutBalanceBothActionsAreOff) {
  ProfileApp app("signed-in-expired");
  openPartner(app);
  // The server's address is read at run time, so the expected link is put together here from that
  // base and the account's id.
  const std::string link = app.server.base() + "/?ref=u-2048";
  EXPECT_EQ(app.textOf(byKey(Key("partner-link"))), link);
  app.tap(byKey(Key("partner-copy-link")));
  EXPECT_EQ(app.clipboardText(), link);
  EXPECT_EQ(app.textOf(byKey(Key("partner-can-buy-days"))), "Can extend subscription for 0 days");
  EXPECT_EQ(app.textOf(byKey(Key("partner-available"))), "0 \u20BD");
  EXPECT_EQ(app.enabled(kSpend), false);
  EXPECT_EQ(app.enabled(kWithdraw), false);
}

TEST(PartnerProgram, SignedOutEveryFigureIsZeroAndNothingCanBeDone) {
  ProfileApp app("signed-out");
  // The page is pushed directly, so it is built with no account behind it and has to fall back to
  // zeros.
  app.push([] { return toolkit::WidgetRef(PartnerProgramScreen()); });
  EXPECT_EQ(app.textOf(byKey(Key("partner-invited"))), "0");
  EXPECT_EQ(app.textOf(byKey(Key("partner-spent"))), "0 \u20BD");
  EXPECT_EQ(app.textOf(byKey(Key("partner-link"))), app.server.base()) << "the service's web address";
  // The address shown carries no ref part and is no referral link, so copying is off too.
  EXPECT_EQ(app.enabled(byKey(Key("partner-copy-link"))), false);
  EXPECT_EQ(app.enabled(kSpend), false);
  EXPECT_EQ(app.enabled(kWithdraw), false);
}

TEST(PartnerProgram, BuyingDaysAsksFirstAndASecondPressWhileItRunsDoesNothing) {
  ProfileApp app("signed-in");
  openPartner(app);
  app.tap(kSpend);
  ASSERT_TRUE(app.shows(byKey(Key("partner-spend-dialog"))));
  EXPECT_TRUE(app.shows(text("Spend your partner balance to extend the subscription for 152 days?")));
  app.tap(byKey(Key("partner-spend-cancel")));
  EXPECT_FALSE(app.shows(byKey(Key("partner-spend-dialog"))));
  // No request after a cancel proves that the confirmation sends the purchase, not the first tap.
  EXPECT_EQ(app.requests("/api/app/partner/spend"), 0u);

  app.tap(kSpend);
  EXPECT_EQ(app.enabled(kSpend), false) << "one confirmation at a time";
  // The hold must be in place before the confirm tap. Set later, the answer might already be in,
  // and the checks for disabled buttons would look at a finished purchase.
  app.server.hold("POST /api/app/partner/spend");
  app.tap(byKey(Key("partner-spend-confirm")));
  ASSERT_TRUE(app.waitFor([&] { return app.requests("/api/app/partner/spend") == 1; }));
  EXPECT_EQ(app.enabled(kSpend), false);
  EXPECT_EQ(app.enabled(kWithdraw), false);
  EXPECT_EQ(app.enabled(byKey(Key("partner-refresh"))), false);
  // Tapped while the purchase is still held; the count of 1 further down shows that this press
  // sent nothing.
  app.tap(kSpend);
  app.server.releaseAll();
  ASSERT_TRUE(app.waitFor([&] { return !app.shownMessage().empty(); }));
  EXPECT_EQ(app.shownMessage(), "Partner balance spent successfully");
  EXPECT_EQ(app.requests("/api/app/partner/spend"), 1u);
  EXPECT_EQ(app.backend().spends(), 1);
  EXPECT_EQ(app.textOf(byKey(Key("partner-can-buy-days"))), "Can extend subscription for 0 days");
  // The 240 already spent plus 1520 for 152 days makes 1760. The remaining 0.50 stays out of the
  // sum and buys 0 more days.
  EXPECT_EQ(app.textOf(byKey(Key("partner-spent"))), "1760 \u20BD");
  EXPECT_EQ(app.enabled(kSpend), false);
}

TEST(PartnerProgram, TheWithdrawalDialogKeepsItsChoicesBetweenOpenings) {
  ProfileApp app("signed-in");
  openPartner(app);
  app.tap(kWithdraw);
  ASSERT_TRUE(app.shows(kWithdrawDialog));
  EXPECT_TRUE(app.shows(text("SBP")));
  app.tap(byKey(Key("partner-withdraw-method")));
  app.tap(text("Card"));
  app.tester().enterText(byKey(Key("partner-withdraw-details")), "2200 1234 5678 9012");
  app.settle();
  app.tap(byKey(Key("partner-withdraw-cancel")));
  EXPECT_FALSE(app.shows(kWithdrawDialog));
  EXPECT_EQ(app.requests("/api/app/partner/withdraw"), 0u);

  app.tap(kWithdraw);
  ASSERT_TRUE(app.shows(kWithdrawDialog));
  EXPECT_TRUE(app.shows(text("Card")));
  // SBP was the choice at the first opening. Its absence shows that Card is now the selected
  // method and not merely one of the options on display.
  EXPECT_FALSE(app.shows(text("SBP")));
  EXPECT_TRUE(app.shows(text("2200 1234 5678 9012")));
}

// A double tap on Submit sends one payout request; the details never reach the log.
TEST(PartnerProgram, SubmitSendsOnePayoutRequestWhateverTheTaps) {
  ProfileApp app("signed-in");
  openPartner(app);
  app.tap(kWithdraw);
  // Both fields carry stray blanks on purpose. The details lose only the outer ones and go out as
  // "+7 900 555-12-34", while a bank of nothing but blanks becomes null.
  app.tester().enterText(byKey(Key("partner-withdraw-details")), "  +7 900 555-12-34 ");
  app.tester().enterText(byKey(Key("partner-withdraw-bank")), "   ");
  app.settle();
  app.server.hold("POST /api/app/partner/withdraw");
  // Both taps come before any wait, so the second one arrives before the test has seen the first
  // request reach the server.
  app.tester().tap(kSubmit);
  app.tester().tap(kSubmit);
  ASSERT_TRUE(app.waitFor([&] { return app.requests("/api/app/partner/withdraw") == 1; }));
  EXPECT_EQ(app.enabled(kSubmit), false);
  app.tester().tap(kSubmit);
  app.server.releaseAll();
  ASSERT_TRUE(app.waitFor([&] { return !app.shownMessage().empty(); }));
  EXPECT_EQ(app.shownMessage(), "Withdraw request created");
  EXPECT_FALSE(app.shows(kWithdrawDialog));
  EXPECT_EQ(app.requests("/api/app/partner/withdraw"), 1u);
  ASSERT_EQ(app.backend().payouts().size(), 1u);
  EXPECT_EQ(lastBody(app, "/api/app/partner/withdraw"),
            Json::parse(R"({"method":"sbp","details":"+7 900 555-12-34","bank":null})"));
  // The request body names no amount: the whole available balance moves, and this row goes from 0
  // to 1520.50.
  EXPECT_EQ(app.textOf(byKey(Key("partner-withdraw-requested"))), "1520.50 \u20BD");
  EXPECT_EQ(app.enabled(kWithdraw), false) << "nothing left to pay out";
  // The search uses an inner piece of the number, so it finds the details in a log line whether or
  // not they were trimmed.
  for (const std::string& line : app.app().logLines()) {
    EXPECT_EQ(line.find("555-12-34"), std::string::npos) << line;
  }
}

TEST(PartnerProgram, ARefusedRequestSaysSoAndBlankDetailsGoOutEmpty) {
  ProfileApp app("signed-in",
                 [](ProfileApp& a) { a.server.script("POST /api/app/partner/withdraw", {400, R"({"error":"detailsInvalid"})"}); });
  openPartner(app);
  app.tap(kWithdraw);
  app.tester().enterText(byKey(Key("partner-withdraw-bank")), " Tinkoff ");
  app.tap(kSubmit);
  ASSERT_TRUE(app.waitFor([&] { return !app.shownMessage().empty(); }));
  EXPECT_EQ(app.shownMessage(), "Action failed. Try again later.");
  // Details left untouched go out as an empty string, unlike a blank bank, which goes out as null
  // in the test above. The bank is trimmed here as well.
  EXPECT_EQ(lastBody(app, "/api/app/partner/withdraw"),
            Json::parse(R"({"method":"sbp","details":"","bank":"Tinkoff"})"));
  // The user reads only the general text; the backend's own code remains available through
  // lastError().
  EXPECT_EQ(app.auth().lastError(), std::optional<std::string>("detailsInvalid"));
  EXPECT_FALSE(app.shows(kWithdrawDialog));
  EXPECT_EQ(app.enabled(kWithdraw), true) << "the balance is still there";
}

TEST(PartnerProgram, RefreshRenewsTheSession) {
  ProfileApp app("signed-in");
  openPartner(app);
  // Counted after the page is open, so refreshes made on the way there don't matter and only the
  // tap's own one is measured.
  const size_t before = app.requests("/api/app/auth/refresh");
  app.tap(byKey(Key("partner-refresh")));
  // The request reaching the server is not enough: loading must also have ended, or the session
  // would be checked before the answer was applied.
  ASSERT_TRUE(app.waitFor([&] { return app.requests("/api/app/auth/refresh") == before + 1 && !app.auth().isLoading(); }));
  EXPECT_TRUE(app.auth().hasBackendSession());
}

}  // namespace
}  // namespace app::testing
