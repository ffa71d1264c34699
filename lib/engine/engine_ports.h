// What the connection engine is given: the platform's preference store, TCP connector and HTTP
// client, and the ports of the server store and the subscription download.
#pragma once

#include <memory>

#include "lib/subscriptions/subscription_ports.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "platform/tcp.h"

namespace app {

// What the connection engine is given.
struct EnginePorts {
  std::shared_ptr<platform::PreferenceStore> preferences;
  std::shared_ptr<platform::TcpConnector> tcp;
  std::shared_ptr<platform::HttpClient> http;
  std::shared_ptr<ServerStorePort> store;
  std::shared_ptr<SubscriptionFetcherPort> fetcher;
};

}  // namespace app
