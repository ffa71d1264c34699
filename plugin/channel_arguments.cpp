/*
 * Turns loosely typed channel arguments into typed settings and rules. The Get...Arg readers give
 * nothing for a missing key or an unusable type, so callers choose the default or skip the item.
 * Rule lists are read leniently: a bad entry is dropped and the rest are kept. Tunnel settings are
 * stricter about the MTU, which can refuse the whole call before anything is stored.
 */
#include "plugin/channel_arguments.h"

#include "base/ascii.h"
#include "native/text.h"
#include "native/tun_mtu.h"

namespace quorvel {
using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;
using toolkit::FindValue;

namespace {

// Null stands for both a missing "entries" key and one that holds no list. The pointer refers into
// arguments, so it is valid only while that map lives unchanged.
const EncodableList* EntriesList(const EncodableMap& arguments) {
  const EncodableValue* entries = FindValue(arguments, "entries");
  return entries == nullptr ? nullptr : std::get_if<EncodableList>(entries);
}

}  // namespace

std::optional<std::string> GetStringArg(const EncodableMap& map, const std::string& key) {
  const EncodableValue* value = FindValue(map, key);
  if (value == nullptr) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(value)) return *text;
  return std::nullopt;
}

std::optional<int32_t> GetIntArg(const EncodableMap& map, const std::string& key) {
  const EncodableValue* value = FindValue(map, key);
  if (value == nullptr) return std::nullopt;
  if (const auto* small = std::get_if<int32_t>(value)) return *small;
  if (const auto* large = std::get_if<int64_t>(value)) {
    // Going through unsigned types cuts the value by wrapping: 4294967297 (2^32 + 1) becomes 1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(*large)));
  }
  return std::nullopt;
}

std::optional<bool> GetBoolArg(const EncodableMap& map, const std::string& key) {
  const EncodableValue* value = FindValue(map, key);
  if (value == nullptr) return std::nullopt;
  if (const auto* flag = std::get_if<bool>(value)) return *flag;
  if (const auto* small = std::get_if<int32_t>(value)) return *small != 0;
  if (const auto* large = std::get_if<int64_t>(value)) return *large != 0;
  return std::nullopt;
}

std::optional<ArgumentRefusal> ApplyTunSettingsArguments(const EncodableMap& arguments, TunSettings* settings) {
  std::optional<int64_t> mtu;
  // The MTU is read at 64 bits instead of through GetIntArg, which would cut 4294968796 to 1500
  // before the bounds could be checked.
  if (const EncodableValue* value = FindValue(arguments, "mtu")) mtu = value->IntegerValue();
  // This check has to stay ahead of the assignments below, or a refused call would leave the
  // settings half changed.
  if (mtu && !IsAcceptedTunMtu(*mtu)) {
    return ArgumentRefusal{"INVALID_MTU", "The MTU must be a whole number from " + std::to_string(kMinTunMtu) +
                                              " to " + std::to_string(kMaxTunMtu)};
  }
  // An empty text counts as not given, so a stored DNS address can be replaced here but not
  // cleared.
  if (const auto dns = GetStringArg(arguments, "primaryDns"); dns && !dns->empty()) settings->primaryDns = *dns;
  if (const auto dns = GetStringArg(arguments, "secondaryDns"); dns && !dns->empty()) settings->secondaryDns = *dns;
  if (mtu) settings->mtu = static_cast<int32_t>(*mtu);
  if (const auto flag = GetBoolArg(arguments, "selectiveRouting")) settings->selectiveRouting = *flag;
  return std::nullopt;
}

std::vector<ProcessRoutingRule> ProcessRulesFromArguments(const EncodableMap& arguments) {
  std::vector<ProcessRoutingRule> rules;
  const EncodableList* entries = EntriesList(arguments);
  if (entries == nullptr) return rules;
  for (const EncodableValue& entry : *entries) {
    const auto* item = std::get_if<EncodableMap>(&entry);
    if (item == nullptr) continue;
    ProcessRoutingRule rule;
    rule.type = ToLowerAscii(GetStringArg(*item, "type").value_or(""));
    rule.value = GetStringArg(*item, "value").value_or("");
    rule.mode = GetStringArg(*item, "mode").value_or("");
    // A missing or unknown type falls back to "name" and does not drop the rule. With type "PATH",
    // a value and no mode, the result is type "path" and mode "proxy".
    if (rule.type != "name" && rule.type != "path") rule.type = "name";
    if (rule.value.empty()) continue;
    if (rule.mode.empty()) rule.mode = "proxy";
    rules.push_back(std::move(rule));
  }
  return rules;
}

std::vector<SiteRoutingRule> SiteRulesFromArguments(const EncodableMap& arguments) {
  std::vector<SiteRoutingRule> rules;
  const EncodableList* entries = EntriesList(arguments);
  if (entries == nullptr) return rules;
  for (const EncodableValue& entry : *entries) {
    const auto* item = std::get_if<EncodableMap>(&entry);
    if (item == nullptr) continue;
    const auto type = GetStringArg(*item, "type");
    // Site rules have no fallback type: an entry without a type, or with one IsSiteRuleType does
    // not accept, is dropped.
    if (!type) continue;
    SiteRoutingRule rule;
    rule.type = ToLowerAscii(*type);
    if (!IsSiteRuleType(rule.type)) continue;
    if (const EncodableValue* values = FindValue(*item, "values")) {
      if (const auto* list = std::get_if<EncodableList>(values)) {
        for (const EncodableValue& value : *list) {
          const auto* text = std::get_if<std::string>(&value);
          if (text == nullptr) continue;
          std::string trimmed = TrimWhitespace(*text);
          if (!trimmed.empty()) rule.values.push_back(std::move(trimmed));
        }
      }
    }
    // The single "value" text is read only when "values" gave nothing usable. With values [" ", 5]
    // and value " a.example ", the blank text and the number are skipped and the rule holds
    // "a.example".
    if (rule.values.empty()) {
      if (const auto value = GetStringArg(*item, "value")) {
        std::string trimmed = TrimWhitespace(*value);
        if (!trimmed.empty()) rule.values.push_back(std::move(trimmed));
      }
    }
    if (rule.values.empty()) continue;
    const auto mode = GetStringArg(*item, "mode");
    rule.mode = mode ? ToLowerAscii(*mode) : std::string("proxy");
    rules.push_back(std::move(rule));
  }
  return rules;
}

// Takes the whole argument value because a call may carry something other than a map, which gives
// an empty list. Texts are passed on untrimmed and unparsed, so the caller must still parse them.
std::vector<std::string> BypassAddressTexts(const EncodableValue& arguments) {
  std::vector<std::string> texts;
  const auto* map = std::get_if<EncodableMap>(&arguments);
  if (map == nullptr) return texts;
  const EncodableValue* ips = FindValue(*map, "ips");
  const auto* list = ips == nullptr ? nullptr : std::get_if<EncodableList>(ips);
  if (list == nullptr) return texts;
  for (const EncodableValue& item : *list) {
    if (const auto* text = std::get_if<std::string>(&item)) texts.push_back(*text);
  }
  return texts;
}

}  // namespace quorvel
