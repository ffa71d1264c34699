// The sing-box tunnel configuration document ("sing_box_tun.json") built from the TUN and routing
// settings. Objects keep their keys sorted (the JSON library's default), which fixes the bytes.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The tunnel's local control API, offered only with selective routing.
struct ClashApiEndpoint {
  int port = 0;
  std::string secret;
};

// The settings' MTU, or 1500 when it is 0 or less.
int EffectiveTunMtu(int mtu);

// Outbound of a rule by its mode (ASCII case ignored); none when the rule is left out.
std::optional<std::string> SingBoxOutboundForMode(std::string_view mode, bool selective_routing);

// Appends rule with "outbound"; a rule to "socks-out" is preceded by its IPv6 refusal twin.
void AppendSingBoxRouteRule(nlohmann::json& rules, nlohmann::json rule, const std::string& outbound);

// Collects the route rules in the order sing-box sees them: site rules, process rules, catch-all.
class SingBoxRuleSet {
 public:
  explicit SingBoxRuleSet(bool selective_routing) : selective_routing_(selective_routing) {}
  void AddSiteRule(std::string_view type, const std::vector<std::string>& values,
                   std::string_view mode);
  void AddProcessRule(std::string_view type, const std::string& value, std::string_view mode);
  // Adds the catch-all and hands the finished array over.
  nlohmann::json Finish();
  const std::string& final_outbound() const { return final_outbound_; }

 private:
  bool selective_routing_;
  std::string final_outbound_ = selective_routing_ ? "direct" : "socks-out";
  nlohmann::json rules_ = nlohmann::json::array();
};

nlohmann::json BuildSingBoxDocument(int mtu, SingBoxRuleSet rules, const std::string& log_path_utf8,
                                    const std::optional<ClashApiEndpoint>& clash_api);

// Settings is the settings record (fields mtu, selectiveRouting, siteRouting {type, values,
// mode}, processRouting {type, value, mode}).
template <class Settings>
nlohmann::json BuildSingBoxConfig(const Settings& settings, const std::string& log_path_utf8,
                                  const std::optional<ClashApiEndpoint>& clash_api) {
  SingBoxRuleSet rules(settings.selectiveRouting);
  for (const auto& rule : settings.siteRouting) rules.AddSiteRule(rule.type, rule.values, rule.mode);
  for (const auto& rule : settings.processRouting) {
    rules.AddProcessRule(rule.type, rule.value, rule.mode);
  }
  return BuildSingBoxDocument(EffectiveTunMtu(settings.mtu), std::move(rules), log_path_utf8,
                              clash_api);
}

// The file's text: two-blank indent, LF line breaks (the file writer makes them CR LF), raw UTF-8.
std::string SerializeSingBoxConfig(const nlohmann::json& document);

// length characters of 0-9a-f, each from the low four bits of one draw of the system's
// non-deterministic random source.
std::string RandomHexString(size_t length);

}  // namespace quorvel
