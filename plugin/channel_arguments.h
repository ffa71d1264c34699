// Reading the arguments of channel calls and turning them into settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin/tun_settings.h"
#include "toolkit/channels/encodable_value.h"

namespace quorvel {

// Each looks `key` up as a text key; a value of another type counts as absent.
std::optional<std::string> GetStringArg(const toolkit::EncodableMap& map, const std::string& key);
// A 32-bit or 64-bit integer; a 64-bit value keeps its low 32 bits.
std::optional<int32_t> GetIntArg(const toolkit::EncodableMap& map, const std::string& key);
// A boolean, or an integer (true when not 0).
std::optional<bool> GetBoolArg(const toolkit::EncodableMap& map, const std::string& key);

// Why a call's arguments are refused as a whole: the error code and text it is answered with.
struct ArgumentRefusal {
  const char* code;
  std::string message;
};

// "setTunSettings": non-empty DNS texts, an integer MTU and the flag replace the stored values.
// An integer MTU outside the tunnel's bounds (native/tun_mtu.h) refuses the call with
// "INVALID_MTU" and changes nothing.
[[nodiscard]] std::optional<ArgumentRefusal> ApplyTunSettingsArguments(const toolkit::EncodableMap& arguments,
                                                                       TunSettings* settings);
// "setProcessRouting": the rules of the "entries" list (empty when there is no usable list).
std::vector<ProcessRoutingRule> ProcessRulesFromArguments(const toolkit::EncodableMap& arguments);
// "setSiteRouting": the rules of the "entries" list (empty when there is no usable list).
std::vector<SiteRoutingRule> SiteRulesFromArguments(const toolkit::EncodableMap& arguments);
// "addBypassRoutes": the text items of the "ips" list.
std::vector<std::string> BypassAddressTexts(const toolkit::EncodableValue& arguments);

}  // namespace quorvel
