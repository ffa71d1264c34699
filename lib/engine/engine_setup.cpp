/*
 * Builds the objects the connection engine works with from the platform's services. The server
 * store, the subscription download and the expiry notifications all share the one preference store
 * passed in.
 */
#include "lib/engine/engine_setup.h"

#include "base/xray_channel_methods.h"
#include "lib/subscriptions/server_store.h"
#include "lib/subscriptions/subscription_expiry_notification_service.h"
#include "lib/subscriptions/subscription_fetcher.h"

namespace app {

EnginePorts makeEnginePorts(const platform::Services& services, std::shared_ptr<platform::PreferenceStore> preferences) {
  EnginePorts ports;
  ports.preferences = preferences;
  ports.tcp = services.tcp;
  // The bypass poll keeps one client for the whole run; its requests carry their own time-outs.
  ports.http = services.makeHttpClient(platform::HttpClientOptions{});
  ports.store = std::make_shared<ServerStore>(preferences);
  // Copied out so that the factory below owns what it calls and does not refer to the services
  // object, which it may outlive. Each call of that factory asks for another client with default
  // options.
  auto makeHttpClient = services.makeHttpClient;
  ports.fetcher = std::make_shared<SubscriptionFetcher>(
      preferences, [makeHttpClient] { return makeHttpClient(platform::HttpClientOptions{}); }, services.deviceInfo);
  SubscriptionExpiryNotificationService::instance().setPreferences(ports.preferences);
  return ports;
}

std::shared_ptr<PluginChannel> makePluginChannel(toolkit::BinaryMessenger* messenger) {
  return std::make_shared<PluginChannel>(messenger, quorvel::kMethodChannelName, quorvel::kEventChannelName);
}

}  // namespace app
