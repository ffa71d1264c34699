// Keeps the reminder of the active subscription's expiry in step with the active subscription.
// On Windows no reminder is shown: every call clears the two preference entries a reminder's
// state was kept in.
#pragma once

#include <memory>

#include "lib/subscriptions/subscription.h"
#include "platform/preferences.h"
#include "toolkit/async/future.h"

namespace app {

inline constexpr char kExpiryNotificationActiveIdKey[] = "subscription_expiry_notification_active_id";
inline constexpr char kExpiryNotificationExpiresAtKey[] = "subscription_expiry_notification_expires_at";

class SubscriptionExpiryNotificationService {
 public:
  static SubscriptionExpiryNotificationService& instance();

  // The store the entries live in; until one is set, the calls only mark the service initialised.
  void setPreferences(std::shared_ptr<platform::PreferenceStore> preferences) { preferences_ = std::move(preferences); }

  // None of these fails.
  toolkit::Future<void> init();
  toolkit::Future<void> cancel();
  // The subscription is not read.
  toolkit::Future<void> syncForActiveSubscription(const Subscription* subscription);

  bool initialized() const { return initialized_; }

 private:
  SubscriptionExpiryNotificationService() = default;

  std::shared_ptr<platform::PreferenceStore> preferences_;
  bool initialized_ = false;
};

}  // namespace app
