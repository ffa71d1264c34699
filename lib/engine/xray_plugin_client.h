// The application's calls to the native VPN plugin, one method per plugin method, over the
// plugin's channel. Answers the callers read are decoded here; the settings answers stay as the
// plugin sends them, for the screens' own readers. Every call fails as the channel does
// (PlatformChannelException, MissingPluginException). A client is a light copy of the channel's
// handle: keep one or make one when needed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/utils/plugin_channel.h"
#include "toolkit/async/future.h"
#include "toolkit/channels/encodable_value.h"

namespace app {

// The plugin answered with a value the call cannot read.
class UnexpectedPluginAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A short text of an answer for logs and errors: texts as they are, "null", "true", numbers.
std::string pluginAnswerText(const toolkit::EncodableValue& value);

// Where the tunnel program's local control API listens, and its secret.
struct BypassApi {
  int64_t port = 0;
  std::string secret;
};

class XrayPluginClient {
 public:
  explicit XrayPluginClient(std::shared_ptr<PluginChannel> channel);

  // True when the plugin started the connection, false when it declined; an answer other than
  // a flag fails with UnexpectedPluginAnswer ("Exception: Unexpected answer to startXray: ...").
  toolkit::Future<bool> startXray(std::string config, std::string remark, std::string client) const;
  toolkit::Future<void> stopXray() const;
  // "running", "partial", "stopped", or the text of an unexpected answer.
  toolkit::Future<std::string> getXrayStatus() const;
  // "<if index>|<IPv4>|<next hop>", or empty when the plugin has no usable route.
  toolkit::Future<std::string> getActiveNetwork() const;

  // None when the tunnel program has no control API; an answer without a port or a text secret
  // fails with UnexpectedPluginAnswer.
  toolkit::Future<std::optional<BypassApi>> getBypassApi() const;
  toolkit::Future<void> addBypassRoutes(std::vector<std::string> ips) const;

  toolkit::Future<toolkit::EncodableValue> getTunSettings() const;
  toolkit::Future<void> setTunSettings(toolkit::EncodableValue arguments) const;
  toolkit::Future<toolkit::EncodableValue> getProcessRouting() const;
  toolkit::Future<void> setProcessRouting(toolkit::EncodableValue arguments) const;
  toolkit::Future<toolkit::EncodableValue> getSiteRouting() const;
  toolkit::Future<void> setSiteRouting(toolkit::EncodableValue arguments) const;

  // The program the user picked, or empty when the dialog was closed.
  toolkit::Future<std::string> pickExePath() const;
  toolkit::Future<toolkit::EncodableValue> getRunningProcessesWithIcons() const;

 private:
  std::shared_ptr<PluginChannel> channel_;
};

}  // namespace app
