// The local store of servers and subscriptions and the download of a subscription: the ports
// the connection engine is given for them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/subscriptions/subscription.h"
#include "toolkit/async/future.h"

namespace app {

// The local store of servers and subscriptions. Failures of the store reach the caller.
class ServerStorePort {
 public:
  virtual ~ServerStorePort() = default;
  virtual toolkit::Future<std::vector<ProtocolConfigPtr>> loadConfigs() = 0;
  virtual toolkit::Future<void> saveConfigs(std::vector<ProtocolConfigPtr> configs) = 0;
  virtual toolkit::Future<std::vector<Subscription>> loadSubscriptions() = 0;
  virtual toolkit::Future<void> saveSubscriptions(std::vector<Subscription> subscriptions) = 0;
  // None or an empty id removes the stored one.
  virtual toolkit::Future<void> saveActiveSubscriptionId(std::optional<std::string> id) = 0;
  virtual toolkit::Future<std::optional<std::string>> loadActiveSubscriptionId() = 0;
};

struct FetchedSubscription {
  std::string content;
  std::optional<std::string> profileTitle;
  std::optional<SubscriptionInfo> info;
};

// The download of a subscription with the device's identity.
class SubscriptionFetcherPort {
 public:
  virtual ~SubscriptionFetcherPort() = default;
  virtual toolkit::Future<FetchedSubscription> fetchSubscription(std::string url) = 0;
  virtual toolkit::Future<std::string> getDeviceHwid() = 0;
};

}  // namespace app
