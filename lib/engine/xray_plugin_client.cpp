/*
 * Turns each client method into one named call on the plugin channel and brings the reply into the
 * form the caller reads. The public methods only pack arguments and hand a copy of the channel
 * handle to the helper functions above them. Those helpers come in three kinds: call() passes the
 * reply on untouched, callIgnoringAnswer() drops it, and the "...On" coroutines decode it.
 * Decoding is strict where a wrong value would mislead the caller and lenient where empty text can
 * stand for no answer.
 */
#include "lib/engine/xray_plugin_client.h"

#include <utility>

#include "base/xray_channel_methods.h"

namespace app {

using toolkit::EncodableMap;
using toolkit::EncodableValue;
using toolkit::Future;
namespace method = quorvel::xray_method;

namespace {

using Channel = std::shared_ptr<PluginChannel>;

// The entries of an initializer list are const, so the texts are copied into the map even when the
// caller moved them into the list. A repeated key would keep its last value.
EncodableValue textMap(std::initializer_list<std::pair<const char*, std::string>> entries) {
  EncodableMap map;
  for (const auto& [key, value] : entries) map[EncodableValue(key)] = EncodableValue(value);
  return EncodableValue(std::move(map));
}

// The coroutines take the channel by value: a client may be gone before its call is answered.
Future<EncodableValue> call(Channel channel, const char* name, EncodableValue arguments = {}) {
  return channel->invokeMethod(name, std::move(arguments));
}

// The reply is dropped, but awaiting it still passes the channel's failure on to the caller and
// completes the future only once the plugin has answered.
Future<void> callIgnoringAnswer(Channel channel, const char* name, EncodableValue arguments = {}) {
  co_await channel->invokeMethod(name, std::move(arguments));
}

Future<bool> startOn(Channel channel, EncodableValue arguments) {
  const EncodableValue answer = co_await channel->invokeMethod(method::kStartXray, std::move(arguments));
  const bool* started = std::get_if<bool>(&answer);
  // Null or a text is an error here, not false, because false means that the plugin declined. A
  // null reply ends the message with "startXray: null".
  if (started == nullptr) throw UnexpectedPluginAnswer("Exception: Unexpected answer to startXray: " + pluginAnswerText(answer));
  co_return *started;
}

Future<std::string> statusOn(Channel channel) {
  // Replies that are not text are turned into text too, so null arrives as "null" and a caller
  // that compares with "running" simply finds no match.
  co_return pluginAnswerText(co_await channel->invokeMethod(method::kGetXrayStatus));
}

Future<std::string> networkOn(Channel channel) {
  const EncodableValue answer = co_await channel->invokeMethod(method::kGetActiveNetwork);
  const auto* text = std::get_if<std::string>(&answer);
  // A reply of another type, null included, reads the same as no usable route.
  co_return text != nullptr ? *text : std::string();
}

Future<std::optional<BypassApi>> bypassApiOn(Channel channel) {
  const EncodableValue answer = co_await channel->invokeMethod(method::kGetBypassApi);
  const auto* api = std::get_if<EncodableMap>(&answer);
  // Every reply that is not a map counts as no control API; only a map with missing or mistyped
  // fields is an error.
  if (api == nullptr) co_return std::nullopt;
  auto portIt = api->find(EncodableValue("port"));
  std::optional<int64_t> port;
  if (portIt != api->end()) port = portIt->second.IntegerValue();
  // A missing port and one that is not an integer both end here.
  if (!port) throw UnexpectedPluginAnswer("Bypass API answer has no port");
  auto secretIt = api->find(EncodableValue("secret"));
  // This points into the reply, which the coroutine keeps until the secret has been copied into
  // the result.
  const std::string* secret = secretIt == api->end() ? nullptr : std::get_if<std::string>(&secretIt->second);
  if (secret == nullptr) throw UnexpectedPluginAnswer("Bypass API secret is not a text");
  co_return BypassApi{*port, *secret};
}

Future<std::string> pickedPathOn(Channel channel) {
  const EncodableValue answer = co_await channel->invokeMethod(method::kPickExePath);
  const std::string* path = std::get_if<std::string>(&answer);
  co_return path != nullptr ? *path : std::string();
}

}  // namespace

// A double is written with six decimals, so 1.5 gives "1.500000". Lists, maps and other types give
// only "<value>", which keeps their contents out of logs and error texts.
std::string pluginAnswerText(const EncodableValue& value) {
  if (value.IsNull()) return "null";
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (auto number = value.IntegerValue()) return std::to_string(*number);
  if (const auto* real = std::get_if<double>(&value)) return std::to_string(*real);
  return "<value>";
}

XrayPluginClient::XrayPluginClient(std::shared_ptr<PluginChannel> channel) : channel_(std::move(channel)) {}

Future<bool> XrayPluginClient::startXray(std::string config, std::string remark, std::string client) const {
  return startOn(channel_, textMap({{"config", std::move(config)}, {"remark", std::move(remark)},
                                    {"client", std::move(client)}}));
}

Future<void> XrayPluginClient::stopXray() const { return callIgnoringAnswer(channel_, method::kStopXray); }

Future<std::string> XrayPluginClient::getXrayStatus() const { return statusOn(channel_); }

Future<std::string> XrayPluginClient::getActiveNetwork() const { return networkOn(channel_); }

Future<std::optional<BypassApi>> XrayPluginClient::getBypassApi() const { return bypassApiOn(channel_); }

Future<void> XrayPluginClient::addBypassRoutes(std::vector<std::string> ips) const {
  // An empty list is still sent as a call with an empty "ips" entry.
  toolkit::EncodableList list(ips.begin(), ips.end());
  EncodableMap arguments{{EncodableValue("ips"), EncodableValue(std::move(list))}};
  return callIgnoringAnswer(channel_, method::kAddBypassRoutes, EncodableValue(std::move(arguments)));
}

Future<EncodableValue> XrayPluginClient::getTunSettings() const { return call(channel_, method::kGetTunSettings); }

Future<void> XrayPluginClient::setTunSettings(EncodableValue arguments) const {
  return callIgnoringAnswer(channel_, method::kSetTunSettings, std::move(arguments));
}

Future<EncodableValue> XrayPluginClient::getProcessRouting() const {
  return call(channel_, method::kGetProcessRouting);
}

Future<void> XrayPluginClient::setProcessRouting(EncodableValue arguments) const {
  return callIgnoringAnswer(channel_, method::kSetProcessRouting, std::move(arguments));
}

Future<EncodableValue> XrayPluginClient::getSiteRouting() const { return call(channel_, method::kGetSiteRouting); }

Future<void> XrayPluginClient::setSiteRouting(EncodableValue arguments) const {
  return callIgnoringAnswer(channel_, method::kSetSiteRouting, std::move(arguments));
}

Future<std::string> XrayPluginClient::pickExePath() const { return pickedPathOn(channel_); }

Future<EncodableValue> XrayPluginClient::getRunningProcessesWithIcons() const {
  return call(channel_, method::kGetRunningProcessesWithIcons);
}

}  // namespace app
