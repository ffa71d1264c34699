// Turns subscription content (a panel's JSON answer, a list of share links, one pasted link)
// into server configurations. Never fails: bad links and bad parts are logged and skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/subscriptions/subscription.h"

namespace app {

struct SubscriptionParseResult {
  std::vector<ProtocolConfigPtr> configs;
  std::optional<SubscriptionInfo> info;
};

class SubscriptionParser {
 public:
  // `source` is the subscription's address; it goes into no log line.
  static SubscriptionParseResult parseSubscription(std::string_view content, std::string_view source);
  static SubscriptionParseResult parsePlainTextSubscription(std::string_view content);
  // One share link, or none when it is of another scheme or does not read (logged).
  static ProtocolConfigPtr parseConfigLine(std::string_view line);
  // "config_" + milliseconds since 1970 + "_" + a counter raised before each id.
  static std::string generateSequentialId();
};

}  // namespace app
