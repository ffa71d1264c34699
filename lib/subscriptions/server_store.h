// The local store of servers and subscriptions in the preference store: one compact JSON text
// per configuration ("xray_configs") and per subscription ("xray_subscriptions"), and the
// active subscription's id.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/subscriptions/subscription.h"
#include "lib/subscriptions/subscription_ports.h"
#include "platform/preferences.h"
#include "toolkit/async/future.h"

namespace app {

class ServerStore : public ServerStorePort {
 public:
  explicit ServerStore(std::shared_ptr<platform::PreferenceStore> preferences);

  toolkit::Future<void> saveConfigs(std::vector<ProtocolConfigPtr> configs) override;
  // Entries that do not read are logged and left out; they stay stored until the next save.
  toolkit::Future<std::vector<ProtocolConfigPtr>> loadConfigs() override;
  // Fails, writing nothing, while the stored list could not be read: it would be lost.
  toolkit::Future<void> saveSubscriptions(std::vector<Subscription> subscriptions) override;
  // Entries that do not read are logged and left out. A failure of the preference store fails
  // the load and blocks saveSubscriptions until a later load succeeds.
  toolkit::Future<std::vector<Subscription>> loadSubscriptions() override;
  // None or an empty id removes the stored one.
  toolkit::Future<void> saveActiveSubscriptionId(std::optional<std::string> id) override;
  toolkit::Future<std::optional<std::string>> loadActiveSubscriptionId() override;

 private:
  std::shared_ptr<platform::PreferenceStore> preferences_;
  bool subscriptionsUnreadable_ = false;
};

}  // namespace app
