/*
 * Polls a control API on the loopback address for the current connections and asks the plugin for
 * bypass routes to the destinations of direct UDP flows. start() gets the port and secret from the
 * plugin, makes a Session and sets the timer; each tick runs poll(), which passes the body through
 * findBypassAddresses and sends on what is new. sent_ holds the addresses already asked for, so
 * later polls leave them out. stop() ends the session by its flag and by raising epoch_, since a
 * coroutine that is waiting sees the change only when it resumes.
 */
#include "lib/engine/direct_flow_bypass.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/utf8.h"

namespace app {
namespace {

// Prefixes of this-network, private, loopback, link-local, benchmark, multicast and reserved
// IPv4 addresses as the connection list writes them.
const std::vector<std::string>& localOrReservedPrefixes() {
  static const std::vector<std::string> prefixes = [] {
    std::vector<std::string> list = {"0.", "10.", "127.", "169.254.", "192.168.", "198.18.", "198.19."};
    for (int second = 16; second <= 31; ++second) list.push_back("172." + std::to_string(second) + ".");
    for (int first = 224; first <= 259; ++first) list.push_back(std::to_string(first) + ".");
    return list;
  }();
  return prefixes;
}

bool isLocalOrReservedAddress(std::string_view address) {
  const auto& prefixes = localOrReservedPrefixes();
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& prefix) { return address.substr(0, prefix.size()) == prefix; });
}

// Lets a port be compared as text whether the list gives it as a number or a string: 443 and "443"
// both read "443". Missing and null read as empty.
std::string textForm(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return "";
  if (value->is_string()) return value->get<std::string>();
  return value->dump();
}

// The pointer leads into the parsed document, so it is valid only while that document lives.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool chainsHoldDirect(const nlohmann::json* chains) {
  if (chains == nullptr || !chains->is_array()) return false;
  return std::any_of(chains->begin(), chains->end(),
                     [](const nlohmann::json& c) { return c.is_string() && c.get<std::string>() == "direct"; });
}

}  // namespace

std::vector<std::string> findBypassAddresses(std::string_view body, const std::set<std::string>& alreadySent) {
  auto root = nlohmann::json::parse(body);
  std::vector<std::string> found;
  if (!root.is_object()) return found;
  auto* connections = member(root, "connections");
  if (connections == nullptr || !connections->is_array()) return found;
  for (const auto& flow : *connections) {
    if (!flow.is_object()) continue;
    if (!chainsHoldDirect(member(flow, "chains"))) continue;
    auto* metadata = member(flow, "metadata");
    if (metadata == nullptr || !metadata->is_object()) continue;
    auto* network = member(*metadata, "network");
    if (network == nullptr || !network->is_string() || network->get<std::string>() != "udp") continue;
    std::string destination = textForm(member(*metadata, "destinationIP"));
    // Drops a missing address and plain IPv6 ones such as 2001:db8::1, which have no dot.
    if (destination.find('.') == std::string::npos) continue;
    std::string port = textForm(member(*metadata, "destinationPort"));
    if (port == "53" || port == "80" || port == "443") continue;
    if (isLocalOrReservedAddress(destination)) continue;
    if (alreadySent.count(destination) != 0) continue;
    if (std::find(found.begin(), found.end(), destination) != found.end()) continue;
    found.push_back(destination);
  }
  return found;
}

struct DirectFlowBypass::Session {
  std::string url;
  std::string secret;
  // Set while a poll waits, so polls of one session never overlap.
  bool polling = false;
  bool stopped = false;
  std::string lastFailure;  // logged once until a poll goes through or fails otherwise
};

DirectFlowBypass::DirectFlowBypass(XrayPluginClient plugin, std::shared_ptr<platform::HttpClient> http,
                                   DirectFlowBypassSettings settings)
    : plugin_(std::move(plugin)), http_(std::move(http)), settings_(settings) {}

DirectFlowBypass::~DirectFlowBypass() { stop(); }

toolkit::Future<void> DirectFlowBypass::start() {
  stop();
  // stop() has already raised the number; the value taken here belongs to this start alone, and
  // any later start or stop makes it differ.
  const uint64_t epoch = ++epoch_;
  std::optional<BypassApi> api;
  std::exception_ptr unreadable;  // matters only while this start is still the latest
  try {
    api = co_await waits_.guard(plugin_.getBypassApi());
  } catch (const UnexpectedPluginAnswer&) {
    unreadable = std::current_exception();
  }
  // Checked before the error and the answer are used, so an overtaken start neither reports a
  // stale failure nor replaces the newer session.
  if (epoch != epoch_) co_return;
  if (unreadable) std::rethrow_exception(unreadable);
  if (!api) co_return;

  auto session = std::make_shared<Session>();
  session->url = "http://127.0.0.1:" + std::to_string(api->port) + "/connections";
  session->secret = api->secret;
  session_ = session;
  // The callback holds its own session, so it tests the flag of the run it was made for and not
  // whatever session_ points to later.
  timer_ = toolkit::Timer::periodic(settings_.pollInterval, [this, session] {
    if (!session->stopped) toolkit::unawaited(poll(session));
  });
}

void DirectFlowBypass::stop() {
  ++epoch_;
  timer_.cancel();
  // The flag goes up before the pointer is dropped because a poll in flight keeps its own
  // reference and learns of the stop only through it.
  if (session_) session_->stopped = true;
  session_.reset();
  sent_.clear();
}

toolkit::Future<void> DirectFlowBypass::poll(std::shared_ptr<Session> session) {
  // The timer does not wait for a poll: at 200 ms, an answer that takes 700 ms meets three ticks,
  // which return here.
  if (session->stopped || session->polling) co_return;
  session->polling = true;
  try {
    platform::HttpRequest request;
    request.url = session->url;
    request.headers = {{"Authorization", "Bearer " + session->secret}};
    if (settings_.connectTimeout.count() > 0) request.connectTimeout = settings_.connectTimeout;
    if (settings_.requestTimeout.count() > 0) request.timeout = settings_.requestTimeout;
    auto pending = http_->send(std::move(request));
    platform::HttpResponse response =
        co_await waits_.guard(toolkit::withTimeout(std::move(pending), settings_.requestTimeout));
    if (!session->stopped) {
      if (!isValidUtf8(response.body)) throw std::runtime_error("Control API answer is not UTF-8");
      auto addresses = findBypassAddresses(response.body, sent_);
      if (!addresses.empty()) {
        // Recorded before the wait below: stop() may clear the set during that wait, and a later
        // insert would carry old addresses into the next session.
        sent_.insert(addresses.begin(), addresses.end());
        co_await waits_.guard(plugin_.addBypassRoutes(addresses));
        appLog("Bypass routes added: " + std::to_string(addresses.size()));
      }
      session->lastFailure.clear();
    }
  } catch (...) {
    std::string failure = describeError(std::current_exception());
    // Only a text that differs from the last one is logged; at five polls a second, a lasting
    // failure would otherwise flood the log.
    if (!session->stopped && failure != session->lastFailure) {
      appLog("Reading the core's connections for bypass routes failed: " + failure);
      session->lastFailure = std::move(failure);
    }
  }
  // Reached after a failure too, since the catch above takes every exception; without it the
  // session would never poll again.
  session->polling = false;
}

}  // namespace app
