// The account's subscription reaching the connection engine in the running application, against
// the account backend over real HTTP on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/lib/profile/profile_app.h"

namespace app::testing {
namespace {

constexpr char kTelegramId[] = "777000";
constexpr char kSubscriptionAddress[] = "https://subscriptions.quorvel.test/s/robin";

size_t downloads(ProfileApp& app) {
  const std::vector<std::string>& requests = app.world().http.requests();
  return static_cast<size_t>(
      std::count(requests.begin(), requests.end(), std::string("GET ") + kSubscriptionAddress));
}

// A download that fails at the sign-in is not taken for a synchronized subscription: the next
// assignment of the account (here a profile refresh) downloads it again, and once it has
// arrived, later refreshes leave it as it is.
TEST(AccountSync, ASubscriptionThatFailedAtTheSignInArrivesWithTheNextRefreshOnce) {
  ProfileApp app("returning", [](ProfileApp& a) {
    fixtures::FakeAccount account;
    account.id = "u-4096";
    account.email = "robin@quorvel.test";
    account.name = "Robin";
    account.telegramId = kTelegramId;
    account.subscription = {{"is_active", true}, {"plan_name", "Premium"}, {"sync_url", kSubscriptionAddress}};
    a.backend().addAccount(account);
    a.world().http.answerJson("GET", kSubscriptionAddress, "{}", 503);
  });
  ASSERT_TRUE(app.xray().subscriptions().empty());

  auto code = app.auth().requestTelegramLoginCode(kTelegramId);
  ASSERT_TRUE(app.waitFor([&] { return code.isCompleted(); }));
  auto signIn = app.auth().signInWithTelegram(kTelegramId, fixtures::FakeAccountApi::kCode);
  ASSERT_TRUE(app.waitFor([&] { return signIn.isCompleted() && downloads(app) == 1; }));
  ASSERT_TRUE(app.idle());
  app.settle();
  ASSERT_TRUE(app.auth().user());
  EXPECT_TRUE(app.xray().subscriptions().empty()) << "the service answered 503";
  EXPECT_EQ(app.auth().lastSyncedSubscriptionUrl(), std::nullopt);
  EXPECT_TRUE(app.app().logged(
      "Subscription auto-sync failed: Failed to update subscription: Exception: Failed to load subscription: 503"));

  // The service is back.
  const std::vector<std::string> links = {fixtures::shareLinkOf("vless", "Robin A", "a.quorvel.test"),
                                          fixtures::shareLinkOf("trojan", "Robin B", "b.quorvel.test")};
  platform::HttpResponse listing;
  listing.statusCode = 200;
  listing.body = links[0] + "\n" + links[1];
  app.world().http.answer("GET", kSubscriptionAddress, listing);
  auto refreshed = app.auth().refreshProfile();
  ASSERT_TRUE(app.waitFor([&] { return refreshed.isCompleted() && downloads(app) == 2; }));
  ASSERT_TRUE(app.waitFor([&] { return app.xray().subscriptions().size() == 1 && !app.auth().isLoading(); }));
  app.settle();
  EXPECT_TRUE(refreshed.get());
  EXPECT_EQ(app.xray().subscriptions().front().url, kSubscriptionAddress);
  EXPECT_EQ(app.xray().configs().size(), links.size());
  EXPECT_EQ(app.auth().lastSyncedSubscriptionUrl(), std::optional<std::string>(kSubscriptionAddress));

  auto again = app.auth().refreshProfile();
  ASSERT_TRUE(app.waitFor([&] { return again.isCompleted(); }));
  ASSERT_TRUE(app.idle());
  app.settle();
  EXPECT_EQ(downloads(app), 2u) << "an address already synchronized is not downloaded again";
  EXPECT_EQ(app.xray().subscriptions().size(), 1u);
  EXPECT_EQ(app.xray().configs().size(), links.size());
  for (const std::string& line : app.app().logLines()) {
    EXPECT_EQ(line.find(kSubscriptionAddress), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace app::testing
