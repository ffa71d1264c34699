// The OS services the connection engine uses, as narrow interfaces: the preference store, TCP
// connections and HTTP GET. Backends adapt the platform services to them; tests script them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/models/protocol_config.h"
#include "lib/models/subscription.h"
#include "toolkit/async/event_loop.h"
#include "toolkit/async/future.h"

namespace app {

// The application's key-value preferences. Failures of the store reach the caller.
class Preferences {
 public:
  virtual ~Preferences() = default;
  virtual toolkit::Future<std::optional<std::string>> getString(const std::string& key) = 0;
  virtual toolkit::Future<std::optional<bool>> getBool(const std::string& key) = 0;
  virtual toolkit::Future<void> setString(const std::string& key, const std::string& value) = 0;
  virtual toolkit::Future<void> setBool(const std::string& key, bool value) = 0;
  virtual toolkit::Future<void> remove(const std::string& key) = 0;
};

// One TCP connection. read gives the next bytes as they arrive, an empty text when the peer
// closed; close ends the connection, and a pending or later read then fails or gives "".
class TcpStream {
 public:
  virtual ~TcpStream() = default;
  virtual toolkit::Future<void> write(std::string bytes) = 0;
  virtual toolkit::Future<std::string> read() = 0;
  virtual void close() = 0;
};

class TcpDialer {
 public:
  virtual ~TcpDialer() = default;
  // Fails on a refused connection, an unknown name or when `timeout` ran out.
  virtual toolkit::Future<std::shared_ptr<TcpStream>> connect(const std::string& host, uint16_t port,
                                                              toolkit::Duration timeout) = 0;
};

struct HttpGetRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  toolkit::Duration connectTimeout{0};  // 0: none
  toolkit::Duration timeout{0};         // the whole exchange; 0: none
};

struct HttpGetResponse {
  int statusCode = 0;
  std::string body;
};

class HttpGetter {
 public:
  virtual ~HttpGetter() = default;
  virtual toolkit::Future<HttpGetResponse> get(HttpGetRequest request) = 0;
};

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
  std::shared_ptr<Preferences> preferences;
  std::shared_ptr<TcpDialer> tcp;
  std::shared_ptr<HttpGetter> http;
  std::shared_ptr<ServerStorePort> store;
  std::shared_ptr<SubscriptionFetcherPort> fetcher;
};

}  // namespace app
