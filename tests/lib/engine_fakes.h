// Scripted stand-ins for what the connection engine talks to: the native plugin behind a real
// channel codec, the preference store, TCP connections, HTTP, the server store and downloads.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/services/engine_ports.h"
#include "lib/services/plugin_channel.h"
#include "toolkit/async/future.h"
#include "toolkit/channels/encodable_value.h"
#include "toolkit/channels/event_channel.h"
#include "toolkit/channels/in_process_messenger.h"
#include "toolkit/channels/method_channel.h"

namespace app::testing {

using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

// The platform side of the plugin's channels, answering as the test scripts it. Without a
// script for a method, it answers with a default (see the constructor).
class ScriptedPlugin {
 public:
  using Reply = std::shared_ptr<toolkit::MethodResult>;
  using Handler = std::function<void(const EncodableValue& arguments, Reply reply)>;

  struct Call {
    std::string method;
    EncodableValue arguments;
  };

  ScriptedPlugin();
  ~ScriptedPlugin();

  std::shared_ptr<PluginChannel> channel() const { return channel_; }

  void on(const std::string& method, Handler handler) { handlers_[method] = std::move(handler); }
  // Answers `method` with `value` every time.
  void answer(const std::string& method, EncodableValue value);
  // Answers `method` with an error every time.
  void fail(const std::string& method, const std::string& code, const std::string& message);
  // Holds every call of `method` unanswered; the test answers them from held().
  void hold(const std::string& method);
  std::deque<Reply>& held(const std::string& method) { return held_[method]; }

  const std::vector<Call>& calls() const { return calls_; }
  std::vector<std::string> methods() const;
  int count(const std::string& method) const;
  // The arguments of the last call of `method` (null when there was none).
  EncodableValue lastArguments(const std::string& method) const;

  // Sends an event on the event channel (once the application listens).
  void sendEvent(const EncodableValue& event);
  bool listening() const { return sink_ != nullptr; }

 private:
  class Streams;
  toolkit::InProcessMessenger appSide_;
  toolkit::InProcessMessenger platformSide_;
  std::shared_ptr<PluginChannel> channel_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, std::deque<Reply>> held_;
  std::vector<Call> calls_;
  std::unique_ptr<toolkit::EventSink> sink_;
};

class MemoryPreferences : public Preferences {
 public:
  toolkit::Future<std::optional<std::string>> getString(const std::string& key) override;
  toolkit::Future<std::optional<bool>> getBool(const std::string& key) override;
  toolkit::Future<void> setString(const std::string& key, const std::string& value) override;
  toolkit::Future<void> setBool(const std::string& key, bool value) override;
  toolkit::Future<void> remove(const std::string& key) override;

  std::map<std::string, std::string> strings;
  std::map<std::string, bool> bools;
  bool failReads = false;
  bool failWrites = false;
  std::vector<std::string> removed;
  // While set, setString stores at once but answers only at releaseWrites().
  bool holdWrites = false;
  void releaseWrites();

 private:
  std::vector<toolkit::Completer<void>> heldWrites_;
};

// A SOCKS5 inbound in memory: accepts the greeting and the connect and answers the HTTP request.
class FakeSocksStream : public TcpStream {
 public:
  toolkit::Future<void> write(std::string bytes) override;
  toolkit::Future<std::string> read() override;
  void close() override;

 private:
  std::string pending_;
  int stage_ = 0;
  bool closed_ = false;
  std::optional<toolkit::Completer<std::string>> waiter_;
};

// Connections that open at once (or fail), for latency tests and the tunnel probe.
class FakeTcpDialer : public TcpDialer {
 public:
  toolkit::Future<std::shared_ptr<TcpStream>> connect(const std::string& host, uint16_t port,
                                                      toolkit::Duration timeout) override;

  // Whether the SOCKS inbound at 127.0.0.1:10808 lets the probe through.
  bool tunnelUp = true;
  // Servers that refuse; the rest connect after `connectDelay` of loop time.
  std::set<std::string> refusing;
  toolkit::Duration connectDelay{0};
  std::map<std::string, toolkit::Duration> delays;  // by address
  std::vector<std::string> dialed;  // "host:port"
  int probes = 0;
};

class FakeHttpGetter : public HttpGetter {
 public:
  toolkit::Future<HttpGetResponse> get(HttpGetRequest request) override;

  std::vector<HttpGetRequest> requests;
  // The body of every answer; none leaves the request hanging for ever.
  std::optional<std::string> body = std::string(R"({"connections":[]})");
};

class MemoryStore : public ServerStorePort {
 public:
  toolkit::Future<std::vector<ProtocolConfigPtr>> loadConfigs() override;
  toolkit::Future<void> saveConfigs(std::vector<ProtocolConfigPtr> configs) override;
  toolkit::Future<std::vector<Subscription>> loadSubscriptions() override;
  toolkit::Future<void> saveSubscriptions(std::vector<Subscription> subscriptions) override;
  toolkit::Future<void> saveActiveSubscriptionId(std::optional<std::string> id) override;
  toolkit::Future<std::optional<std::string>> loadActiveSubscriptionId() override;

  std::vector<ProtocolConfigPtr> configs;
  std::vector<Subscription> subscriptions;
  std::optional<std::string> activeId;
  bool failLoads = false;
  bool failSaves = false;
};

// Downloads answered from a table of addresses, optionally after a delay of loop time.
class FakeFetcher : public SubscriptionFetcherPort {
 public:
  toolkit::Future<FetchedSubscription> fetchSubscription(std::string url) override;
  toolkit::Future<std::string> getDeviceHwid() override;

  std::map<std::string, FetchedSubscription> answers;
  std::map<std::string, toolkit::Duration> delays;
  std::vector<std::string> fetched;
};

// A VLESS server with a user id, for the tests that need one.
ProtocolConfigPtr makeServer(const std::string& id, const std::string& remark, const std::string& address = "10.0.0.1",
                             int port = 443);

}  // namespace app::testing
