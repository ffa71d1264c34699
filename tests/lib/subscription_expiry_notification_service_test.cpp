/*
 * Checks that the expiry reminder service clears its stored keys and survives a store that
 * refuses. The service is one shared instance, so each test lends it a fresh in-memory store
 * before it runs and takes it back afterwards. Calls return futures, which the tests finish by
 * draining the loop before they look at the store.
 */
#include "lib/subscriptions/subscription_expiry_notification_service.h"

#include <gtest/gtest.h>

#include "tests/lib/fixtures/engine_fakes.h"
#include "tests/lib/log_capture.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app::testing {
namespace {

class ExpiryServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { service.setPreferences(prefs); }
  void TearDown() override { service.setPreferences(nullptr); }

  // Even where the store fails, the future must end without an error.
  void run(toolkit::Future<void> future) {
    loop.runUntilIdle();
    ASSERT_TRUE(future.isCompleted());
    EXPECT_FALSE(future.hasError());
  }

  toolkit::VirtualTimeLoop loop;
  std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
  SubscriptionExpiryNotificationService& service = SubscriptionExpiryNotificationService::instance();
};

TEST_F(ExpiryServiceTest, CancelRemovesOnlyItsTwoKeys) {
  // The unrelated entry holds the same "sub-1", so removal has to go by key and not by value.
  prefs->strings = {{kExpiryNotificationActiveIdKey, "sub-1"},
                    {kExpiryNotificationExpiresAtKey, "2030-01-01T00:00:00.000Z"},
                    {"xray_active_subscription_id", "sub-1"}};
  prefs->bools = {{"disable_ads", true}};
  run(service.cancel());
  EXPECT_TRUE(service.initialized());
  EXPECT_EQ(prefs->strings, (std::map<std::string, std::string>{{"xray_active_subscription_id", "sub-1"}}));
  EXPECT_EQ(prefs->bools.size(), 1u);
  EXPECT_EQ(prefs->removed, (std::vector<std::string>{kExpiryNotificationActiveIdKey, kExpiryNotificationExpiresAtKey}));
}

TEST_F(ExpiryServiceTest, SyncWithASoonExpiringSubscriptionOnlyClears) {
  Subscription subscription;
  subscription.id = "sub-1";
  SubscriptionInfo info;
  // Counted from the current time, so the subscription is two hours from expiry whenever the test
  // runs.
  info.expiresAt = DateTime::now() + std::chrono::hours(2);
  subscription.info = info;
  prefs->strings[kExpiryNotificationActiveIdKey] = "old";
  run(service.syncForActiveSubscription(&subscription));
  EXPECT_TRUE(prefs->strings.empty());
  // With no active subscription, null is accepted and the call still completes.
  run(service.syncForActiveSubscription(nullptr));
}

// A store that refuses the removal keeps the reminder's keys; the caller goes on and the log says why.
TEST_F(ExpiryServiceTest, AFailingStoreIsLoggedAndTheCallerGoesOn) {
  // Created before the call so that it is there when the line is logged.
  LogCapture log;
  prefs->strings[kExpiryNotificationActiveIdKey] = "old";
  prefs->failWrites = true;
  run(service.cancel());
  EXPECT_EQ(prefs->strings.size(), 1u);
  EXPECT_TRUE(log.contains("Forgetting the subscription's expiry reminder failed: preference store refused the removal"));
}

}  // namespace
}  // namespace app::testing
