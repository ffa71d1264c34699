// What the connection engine is given: the platform's preference store, TCP connector and HTTP
// client, and its own narrow ports for the server store and the subscription download.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/models/protocol_config.h"
#include "lib/models/subscription.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "platform/tcp.h"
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

// What the connection engine is given.
struct EnginePorts {
  std::shared_ptr<platform::PreferenceStore> preferences;
  std::shared_ptr<platform::TcpConnector> tcp;
  std::shared_ptr<platform::HttpClient> http;
  std::shared_ptr<ServerStorePort> store;
  std::shared_ptr<SubscriptionFetcherPort> fetcher;
};

}  // namespace app
