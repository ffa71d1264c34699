// libFuzzer target: subscription bodies (unwrapped as a download does, and read as header
// values) and share links through the parser, then every parsed configuration through its
// share link, stored JSON and Xray document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/engine/xray_config_patches.h"
#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/subscriptions/subscription_download.h"
#include "lib/subscriptions/subscription_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  namespace download = app::subscription_download;
  download::decodeBase64HeaderValue(std::string(input));
  download::parseSubscriptionUserinfo(std::string(input), app::DateTime::nowUtc());
  const auto result = app::SubscriptionParser::parseSubscription(download::unwrapBody(std::string(input)), "");
  for (const auto& config : result.configs) {
    app::SubscriptionParser::parseConfigLine(config->toShareUrl());
    const auto stored = app::ProtocolConfig::fromJson(app::Json::parse(app::dumpCompact(config->toJson())));
    app::dumpCompact(app::applyDisableAdsRule(stored->toFullXrayConfig(), true));
  }
  if (result.info) app::SubscriptionInfo::fromJson(result.info->toJson());
  return 0;
}
