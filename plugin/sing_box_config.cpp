/*
 * Builds the sing-box document from routing rules and fixed tunnel values. A rule's mode is first
 * mapped to an outbound, then the rule is appended in call order, and Finish closes the list with
 * a catch-all. Rules are bound to the tunnel inbound by its tag. sing-box takes the first rule
 * that matches, so the order of the calls decides which rule wins.
 */
#include "plugin/sing_box_config.h"

#include <random>

#include "base/ascii.h"
#include "native/constants.h"
#include "plugin/tun_settings.h"

namespace quorvel {

using nlohmann::json;

namespace {

constexpr char kTunInboundTag[] = "tun-in";
constexpr char kSocksOutbound[] = "socks-out";

json TunInboundRule() { return json{{"inbound", json::array({kTunInboundTag})}}; }

}  // namespace

int EffectiveTunMtu(int mtu) { return mtu > 0 ? mtu : kDefaultTunMtu; }

// Without selective routing a "proxy" rule gets no outbound, since the catch-all already sends
// tunnel traffic to socks-out. An unknown mode also drops the rule.
std::optional<std::string> SingBoxOutboundForMode(std::string_view mode, bool selective_routing) {
  const std::string lowered = ToLowerAscii(mode);
  if (lowered == "direct") return "direct";
  if (lowered == "block") return "block";
  if (lowered == "proxy" && selective_routing) return kSocksOutbound;
  return std::nullopt;
}

// For socks-out the result is two entries:
// {"inbound":["tun-in"],"ip_version":6,"action":"reject"}, then the same match with
// "outbound":"socks-out". The refusal must come first, or the broader rule would take the IPv6
// traffic.
void AppendSingBoxRouteRule(json& rules, json rule, const std::string& outbound) {
  if (outbound == kSocksOutbound) {
    // Copied before "outbound" is set, so the refusal carries none.
    json twin = rule;
    twin["ip_version"] = 6;
    twin["action"] = "reject";
    rules.push_back(std::move(twin));
  }
  rule["outbound"] = outbound;
  rules.push_back(std::move(rule));
}

void SingBoxRuleSet::AddSiteRule(std::string_view type, const std::vector<std::string>& values,
                                 std::string_view mode) {
  const auto outbound = SingBoxOutboundForMode(mode, selective_routing_);
  if (!outbound) return;
  // The lowered type becomes the sing-box field name itself, hence the check against the known
  // types. "Domain_Suffix" with values "" and "example.org" gives "domain_suffix":["example.org"].
  const std::string key = ToLowerAscii(type);
  if (!IsSiteRuleType(key)) return;
  json listed = json::array();
  for (const auto& value : values) {
    if (!value.empty()) listed.push_back(value);
  }
  if (listed.empty()) return;
  json rule = TunInboundRule();
  rule[key] = std::move(listed);
  AppendSingBoxRouteRule(rules_, std::move(rule), *outbound);
}

void SingBoxRuleSet::AddProcessRule(std::string_view type, const std::string& value,
                                    std::string_view mode) {
  const auto outbound = SingBoxOutboundForMode(mode, selective_routing_);
  if (!outbound) return;
  const std::string lowered = ToLowerAscii(type);
  const char* key = lowered == "name" ? "process_name" : lowered == "path" ? "process_path" : nullptr;
  if (!key) return;
  json rule = TunInboundRule();
  rule[key] = json::array({value});
  AppendSingBoxRouteRule(rules_, std::move(rule), *outbound);
}

// Call it once and last: it moves the array out, and a rule added after the catch-all could not
// match tunnel traffic.
json SingBoxRuleSet::Finish() {
  AppendSingBoxRouteRule(rules_, TunInboundRule(), final_outbound_);
  return std::move(rules_);
}

// Writes mtu as given; BuildSingBoxConfig has already replaced values of 0 or less. With
// auto_route off, sing-box adds no system routes for the tunnel itself.
json BuildSingBoxDocument(int mtu, SingBoxRuleSet rules, const std::string& log_path_utf8,
                          const std::optional<ClashApiEndpoint>& clash_api) {
  json document;
  if (clash_api) {
    document["experimental"]["clash_api"] = {
        {"external_controller", std::string(kSocksHost) + ":" + std::to_string(clash_api->port)},
        {"secret", clash_api->secret}};
  }
  document["inbounds"] = json::array({json{
      {"address", json::array({std::string(kTunIpv4Address) + "/" +
                                   std::to_string(kTunIpv4PrefixLength),
                               std::string(kTunIpv6Address) + "/" +
                                   std::to_string(kTunIpv6PrefixLength)})},
      {"auto_route", false},
      {"interface_name", kTunInterfaceName},
      {"mtu", mtu},
      {"sniff", true},
      {"sniff_override_destination", true},
      {"stack", "gvisor"},
      {"strict_route", false},
      {"tag", kTunInboundTag},
      {"type", "tun"}}});
  document["log"] = {{"level", "warn"}, {"output", log_path_utf8}, {"timestamp", true}};
  document["outbounds"] = json::array({
      json{{"server", kSocksHost}, {"server_port", kSocksPort}, {"tag", kSocksOutbound},
           {"type", "socks"}},
      json{{"tag", "direct"}, {"type", "direct"}},
      json{{"tag", "block"}, {"type", "block"}}});
  // "final" covers connections no rule matched, and names the same outbound as the catch-all.
  const std::string final_outbound = rules.final_outbound();
  document["route"] = {{"auto_detect_interface", true},
                       {"final", final_outbound},
                       {"rules", rules.Finish()}};
  return document;
}

// Invalid UTF-8, for instance in a path, becomes U+FFFD instead of making dump throw.
std::string SerializeSingBoxConfig(const json& document) {
  return document.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string RandomHexString(size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device source;
  std::string text;
  text.reserve(length);
  // The mask leaves an index of 0 to 15, one for each digit.
  for (size_t i = 0; i < length; ++i) text.push_back(kDigits[source() & 0x0f]);
  return text;
}

}  // namespace quorvel
