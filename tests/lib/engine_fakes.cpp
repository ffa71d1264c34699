/*
 * Fakes for what the engine talks to; they record requests and answer as the test has set them up.
 * In ScriptedPlugin a call made through channel() crosses two connected messengers to the platform
 * side, is logged in calls_ and goes to the handler stored for its name, while events travel back
 * through sink_. The other fakes keep plain public state that tests set beforehand and inspect
 * afterwards. Delayed answers need the test to run the toolkit's loop.
 */
#include "engine_fakes.h"

#include "lib/protocols/vless_config.h"
#include "native/constants.h"

namespace app::testing {

// Ties sink_ to the application's subscription: listening hands the sink over and cancelling drops
// it, which listening() and sendEvent() rely on. The owner must outlive this handler.
class ScriptedPlugin::Streams : public toolkit::StreamHandler {
 public:
  explicit Streams(ScriptedPlugin* owner) : owner_(owner) {}
  std::optional<toolkit::StreamHandlerError> OnListen(const EncodableValue*,
                                                      std::unique_ptr<toolkit::EventSink> events) override {
    owner_->sink_ = std::move(events);
    return std::nullopt;
  }
  std::optional<toolkit::StreamHandlerError> OnCancel(const EncodableValue*) override {
    owner_->sink_.reset();
    return std::nullopt;
  }

 private:
  ScriptedPlugin* owner_;
};

ScriptedPlugin::ScriptedPlugin() {
  toolkit::InProcessMessenger::Connect(appSide_, platformSide_);
  channel_ = std::make_shared<PluginChannel>(&appSide_, quorvel::kMethodChannelName, quorvel::kEventChannelName);
  // These defaults are ordinary handlers, so a later answer(), fail(), hold() or on() for the same
  // name replaces them.
  answer("startXray", EncodableValue(true));
  answer("stopXray", EncodableValue(true));
  answer("getXrayStatus", EncodableValue("running"));
  answer("getActiveNetwork", EncodableValue("net-1"));
  answer("getBypassApi", EncodableValue());
  answer("addBypassRoutes", EncodableValue(true));
  toolkit::MethodChannel(&platformSide_, quorvel::kMethodChannelName)
      .SetMethodCallHandler([this](const toolkit::MethodCall& call, std::unique_ptr<toolkit::MethodResult> result) {
        Reply reply(std::move(result));
        // Logged before the lookup, so calls() and count() include methods that end in
        // NotImplemented.
        calls_.push_back({call.method_name(), *call.arguments()});
        auto it = handlers_.find(call.method_name());
        if (it == handlers_.end()) {
          reply->NotImplemented();
          return;
        }
        // Runs a copy because a handler may call on() for its own method, which would destroy the
        // stored function while it executes.
        auto handler = it->second;
        handler(*call.arguments(), reply);
      });
  toolkit::EventChannel(&platformSide_, quorvel::kEventChannelName).SetStreamHandler(std::make_unique<Streams>(this));
}

// Gives replies still held a null answer, so their callers are not left waiting. Those the test
// answered may still be in the deque, hence the answered() check.
ScriptedPlugin::~ScriptedPlugin() {
  for (auto& [method, replies] : held_) {
    for (auto& reply : replies) {
      if (!reply->answered()) reply->Success(EncodableValue());
    }
  }
}

void ScriptedPlugin::answer(const std::string& method, EncodableValue value) {
  on(method, [value](const EncodableValue&, Reply reply) { reply->Success(value); });
}

void ScriptedPlugin::fail(const std::string& method, const std::string& code, const std::string& message) {
  on(method, [code, message](const EncodableValue&, Reply reply) { reply->Error(code, message); });
}

void ScriptedPlugin::hold(const std::string& method) {
  on(method, [this, method](const EncodableValue&, Reply reply) { held_[method].push_back(reply); });
}

std::vector<std::string> ScriptedPlugin::methods() const {
  std::vector<std::string> names;
  for (const auto& call : calls_) names.push_back(call.method);
  return names;
}

int ScriptedPlugin::count(const std::string& method) const {
  int n = 0;
  for (const auto& call : calls_) n += call.method == method ? 1 : 0;
  return n;
}

EncodableValue ScriptedPlugin::lastArguments(const std::string& method) const {
  // Searches from the newest call: after A(1), B(2), A(3), asking for A gives 3.
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
    if (it->method == method) return it->arguments;
  }
  return EncodableValue();
}

void ScriptedPlugin::sendEvent(const EncodableValue& event) {
  if (sink_) sink_->Success(event);
}

toolkit::Future<std::optional<std::string>> MemoryPreferences::getString(const std::string& key) {
  if (failReads) throw std::runtime_error("preference store unavailable");
  auto it = strings.find(key);
  co_return it == strings.end() ? std::nullopt : std::optional<std::string>(it->second);
}

toolkit::Future<std::optional<bool>> MemoryPreferences::getBool(const std::string& key) {
  if (failReads) throw std::runtime_error("preference store unavailable");
  auto it = bools.find(key);
  co_return it == bools.end() ? std::nullopt : std::optional<bool>(it->second);
}

toolkit::Future<void> MemoryPreferences::setString(const std::string& key, const std::string& value) {
  if (failWrites) throw std::runtime_error("preference store refused the write");
  // Stored before any wait, so getString() sees the new value while the writer is still held.
  strings[key] = value;
  if (holdWrites) {
    toolkit::Completer<void> answer;
    // The list keeps a copy, and completing that copy must finish this future. key and value are
    // references, so do not use them after the wait.
    heldWrites_.push_back(answer);
    co_await answer.future();
  }
}

// Holding is turned off first, so later writes finish at once. The list is moved out before
// completing because a resumed writer may hold again and add to heldWrites_ during the loop.
void MemoryPreferences::releaseWrites() {
  holdWrites = false;
  auto held = std::move(heldWrites_);
  heldWrites_.clear();
  for (auto& answer : held) answer.complete();
}

toolkit::Future<void> MemoryPreferences::setBool(const std::string& key, bool value) {
  if (failWrites) throw std::runtime_error("preference store refused the write");
  bools[key] = value;
  co_return;
}

toolkit::Future<void> MemoryPreferences::remove(const std::string& key) {
  if (failWrites) throw std::runtime_error("preference store refused the removal");
  // The key may be of either type, so both maps drop it; it is recorded even when neither had it.
  strings.erase(key);
  bools.erase(key);
  removed.push_back(key);
  co_return;
}

// The reply depends on how many writes came before, not on their bytes: greeting reply, connect
// reply, then the HTTP response for each later write. A message split over two writes would
// advance the stage twice.
toolkit::Future<void> FakeSocksStream::write(std::string bytes) {
  if (closed_) throw std::runtime_error("closed");
  if (stage_ == 0) {
    // The length is explicit because of the zero byte, where a plain literal would end the string.
    pending_ += std::string("\x05\x00", 2);
  } else if (stage_ == 1) {
    pending_ += std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10);
  } else {
    pending_ += "HTTP/1.1 204 No Content\r\n\r\n";
  }
  ++stage_;
  if (waiter_ && !pending_.empty()) {
    // Taken out before completing, so a reader that resumes at once and calls read() again can set
    // a new waiter.
    auto waiter = *waiter_;
    waiter_.reset();
    waiter.complete(std::exchange(pending_, std::string()));
  }
  (void)bytes;
  co_return;
}

// Buffered bytes come first, even after close(); then an empty string marks the end. Otherwise the
// read waits for write() or close(). There is room for one waiter, so reads must not overlap.
toolkit::Future<std::string> FakeSocksStream::read() {
  if (!pending_.empty()) return toolkit::Future<std::string>::value(std::exchange(pending_, std::string()));
  if (closed_) return toolkit::Future<std::string>::value(std::string());
  waiter_.emplace();
  return waiter_->future();
}

void FakeSocksStream::close() {
  closed_ = true;
  if (waiter_) {
    auto waiter = *waiter_;
    waiter_.reset();
    waiter.complete(std::string());
  }
}

toolkit::Future<std::shared_ptr<TcpStream>> FakeTcpDialer::connect(const std::string& host, uint16_t port,
                                                                   toolkit::Duration) {
  dialed.push_back(host + ":" + std::to_string(port));
  if (host == "127.0.0.1" && port == 10808) {
    ++probes;
    if (!tunnelUp) throw std::runtime_error("Connection refused");
    co_return std::make_shared<FakeSocksStream>();
  }
  auto delay = connectDelay;
  // A host's own delay replaces connectDelay, even when it is zero. Refusal is checked after the
  // wait, so a refusing host fails late, and the timeout argument is ignored.
  if (auto it = delays.find(host); it != delays.end()) delay = it->second;
  if (delay.count() > 0) co_await toolkit::delay(delay);
  if (refusing.count(host) != 0) throw std::runtime_error("Connection refused");
  co_return std::make_shared<FakeSocksStream>();
}

toolkit::Future<HttpGetResponse> FakeHttpGetter::get(HttpGetRequest request) {
  requests.push_back(request);
  if (!body) return toolkit::Completer<HttpGetResponse>().future();
  return toolkit::Future<HttpGetResponse>::value(HttpGetResponse{200, *body});
}

toolkit::Future<std::vector<ProtocolConfigPtr>> MemoryStore::loadConfigs() {
  if (failLoads) throw std::runtime_error("store unreadable");
  co_return configs;
}
toolkit::Future<void> MemoryStore::saveConfigs(std::vector<ProtocolConfigPtr> value) {
  if (failSaves) throw std::runtime_error("store refused the write");
  configs = std::move(value);
  co_return;
}
toolkit::Future<std::vector<Subscription>> MemoryStore::loadSubscriptions() {
  if (failLoads) throw std::runtime_error("store unreadable");
  co_return subscriptions;
}
toolkit::Future<void> MemoryStore::saveSubscriptions(std::vector<Subscription> value) {
  if (failSaves) throw std::runtime_error("store refused the write");
  subscriptions = std::move(value);
  co_return;
}
toolkit::Future<void> MemoryStore::saveActiveSubscriptionId(std::optional<std::string> id) {
  // An empty id is stored as no id, so loading gives nullopt.
  if (id && id->empty()) id.reset();
  activeId = std::move(id);
  co_return;
}
toolkit::Future<std::optional<std::string>> MemoryStore::loadActiveSubscriptionId() { co_return activeId; }

toolkit::Future<FetchedSubscription> FakeFetcher::fetchSubscription(std::string url) {
  fetched.push_back(url);
  if (auto it = delays.find(url); it != delays.end()) co_await toolkit::delay(it->second);
  // Looked up after the delay, so an answer added while the download waits still counts.
  auto it = answers.find(url);
  if (it == answers.end()) throw std::runtime_error("Exception: Failed to fetch subscription: 404");
  co_return it->second;
}

toolkit::Future<std::string> FakeFetcher::getDeviceHwid() { co_return std::string("HWID-TEST"); }

// Servers made here share one uuid and TLS setup and differ just by the four arguments.
ProtocolConfigPtr makeServer(const std::string& id, const std::string& remark, const std::string& address, int port) {
  VlessFields fields;
  fields.id = id;
  fields.remark = remark;
  fields.address = address;
  fields.port = port;
  fields.uuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  fields.security = "tls";
  fields.sni = "example.test";
  return std::make_shared<VlessConfig>(std::move(fields));
}

}  // namespace app::testing
