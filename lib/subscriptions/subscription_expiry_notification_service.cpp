/*
 * Clears the stored state of the expiry reminder and shows none. Syncing amounts to cancelling,
 * and both mark the service as initialised first.
 */
#include "lib/subscriptions/subscription_expiry_notification_service.h"

#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"

namespace app {

SubscriptionExpiryNotificationService& SubscriptionExpiryNotificationService::instance() {
  static SubscriptionExpiryNotificationService service;
  return service;
}

toolkit::Future<void> SubscriptionExpiryNotificationService::init() {
  initialized_ = true;
  co_return;
}

toolkit::Future<void> SubscriptionExpiryNotificationService::cancel() {
  co_await init();
  // This copy keeps the store alive while the removals are awaited, even if setPreferences
  // replaces it meanwhile.
  auto preferences = preferences_;
  if (!preferences) co_return;
  // A failure is logged and goes no further; if the first removal fails, the second is not tried.
  try {
    co_await preferences->remove(kExpiryNotificationActiveIdKey);
    co_await preferences->remove(kExpiryNotificationExpiresAtKey);
  } catch (...) {
    appLog("Forgetting the subscription's expiry reminder failed: " + describeError(std::current_exception()));
  }
}

toolkit::Future<void> SubscriptionExpiryNotificationService::syncForActiveSubscription(const Subscription*) {
  co_await init();
  co_await cancel();
}

}  // namespace app
