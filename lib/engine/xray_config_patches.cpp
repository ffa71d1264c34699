/*
 * Rewrites the "outbounds" and "routing" parts of an Xray document on a copy. The filter's own
 * rule is recognised by its content and taken out before it is put back, so applying the patch
 * twice still leaves one copy of it.
 */
#include "lib/engine/xray_config_patches.h"

#include <algorithm>

namespace app {
namespace {

Json advertisingRule() {
  Json rule = Json::object();
  rule["type"] = "field";
  rule["domain"] = Json::array({"geosite:category-ads-all"});
  rule["outboundTag"] = "block";
  return rule;
}

// Only these three fields are compared. A blocking rule that lists a second domain does not match
// and stays.
bool isAdvertisingRule(const Json& rule) {
  if (!rule.is_object()) return false;
  const auto type = rule.find("type");
  const auto tag = rule.find("outboundTag");
  const auto domain = rule.find("domain");
  return type != rule.end() && *type == "field" && tag != rule.end() && *tag == "block" && domain != rule.end() &&
         domain->is_array() && domain->size() == 1 && (*domain)[0] == "geosite:category-ads-all";
}

bool isBlockOutbound(const Json& outbound) {
  if (!outbound.is_object()) return false;
  const auto tag = outbound.find("tag");
  return tag != outbound.end() && *tag == "block";
}

}  // namespace

Json applyDisableAdsRule(const Json& document, bool enabled) {
  Json patched = document.is_object() ? document : Json::object();

  Json outbounds = Json::array();
  if (const auto it = patched.find("outbounds"); it != patched.end() && it->is_array()) outbounds = *it;
  // Any outbound tagged "block" will do, whatever its protocol, because rules refer to outbounds
  // by tag.
  if (enabled && std::none_of(outbounds.begin(), outbounds.end(), isBlockOutbound)) {
    outbounds.push_back(Json{{"tag", "block"}, {"protocol", "blackhole"}, {"settings", Json::object()}});
  }
  if (!outbounds.empty()) patched["outbounds"] = std::move(outbounds);

  Json routing = Json::object();
  if (const auto it = patched.find("routing"); it != patched.end() && it->is_object()) routing = *it;
  Json rules = Json::array();
  if (const auto it = routing.find("rules"); it != routing.end() && it->is_array()) {
    for (const Json& rule : *it) {
      if (!isAdvertisingRule(rule)) rules.push_back(rule);
    }
  }
  // Xray takes the first rule that matches, so behind a broader rule this one might never be
  // reached.
  if (enabled) rules.insert(rules.begin(), advertisingRule());

  if (!rules.empty()) {
    routing["rules"] = std::move(rules);
    patched["routing"] = std::move(routing);
    return patched;
  }
  // No rule is left: a "routing" that held only the advertising rule disappears, while one that
  // also has "domainStrategy" keeps that.
  if (!patched.contains("routing")) return patched;
  routing.erase("rules");
  if (routing.empty()) {
    patched.erase("routing");
  } else {
    patched["routing"] = std::move(routing);
  }
  return patched;
}

}  // namespace app
