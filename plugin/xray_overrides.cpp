/*
 * Parses the Xray configuration as JSON, finds its proxy outbound, and either writes the physical
 * interface into it or reads the server's address from it. Both public functions search through
 * FindProxyOutbound, so they agree on which outbound counts. They work on their own parsed copy
 * and turn standard exceptions into a fallback: the caller's text in one case, an empty string in
 * the other.
 */
#include "plugin/xray_overrides.h"

#include <nlohmann/json.hpp>

#include <array>
#include <exception>

#include "base/ascii.h"

namespace quorvel {
namespace {

using nlohmann::json;

// The first object of "outbounds" whose "tag" is exactly "proxy"; null when there is none.
// Throws when a "tag" is not a string.
json* FindProxyOutbound(json& document) {
  if (!document.is_object()) return nullptr;
  auto outbounds = document.find("outbounds");
  if (outbounds == document.end() || !outbounds->is_array()) return nullptr;
  for (json& outbound : *outbounds) {
    if (!outbound.is_object()) continue;
    // A missing tag reads as empty and is passed over. A tag of another type throws, but only if
    // it stands before the proxy entry, because the search ends there.
    const std::string tag = outbound.value("tag", std::string());
    if (tag == "proxy") return &outbound;
  }
  return nullptr;
}

// A missing key is inserted as null and then becomes an empty object. A value of another type,
// such as a string, is replaced, while an existing object keeps its other keys.
json& ObjectMember(json& parent, const char* key) {
  json& member = parent[key];
  if (!member.is_object()) member = json::object();
  return member;
}

bool IsPassedOverAddress(const std::string& address) {
  static const std::array<const char*, 4> kPassedOver = {"127.0.0.1", "localhost", "::1", "0.0.0.0"};
  const std::string lowered = ToLowerAscii(address);
  for (const char* value : kPassedOver) {
    if (lowered == value) return true;
  }
  return false;
}

}  // namespace

std::string ApplyWindowsStreamOverrides(const std::string& config,
                                        const std::function<PhysicalRouteInfo()>& physical_route,
                                        RouteLog& log) {
  try {
    json document = json::parse(config);
    json* proxy = FindProxyOutbound(document);
    if (proxy == nullptr) return config;

    const PhysicalRouteInfo physical = physical_route();
    if (!physical.usable()) {
      log.Warn("ApplyWindowsStreamOverrides: unable to detect default interface");
      return config;
    }
    json& socket_settings = ObjectMember(ObjectMember(*proxy, "streamSettings"), "socketSettings");
    socket_settings["bindToDevice"] = physical.if_index;
    (*proxy)["sendThrough"] = physical.ipv4;
    log.Info("ApplyWindowsStreamOverrides: added bindToDevice/sendThrough");
    // Strict mode throws on text that is not valid UTF-8, and the handler below then answers the
    // original configuration.
    return document.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::strict);
  } catch (const std::exception& e) {
    log.Warn(std::string("ApplyWindowsStreamOverrides failed: ") + e.what());
    return config;
  }
}

std::string ExtractServerAddress(const std::string& config, RouteLog& log) {
  try {
    // Malformed JSON gives a discarded value instead of an exception, so it ends in "" without a
    // log line.
    json document = json::parse(config, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return "";
    const json* proxy = nullptr;
    try {
      proxy = FindProxyOutbound(document);
    } catch (const json::exception&) {
      return "";
    }
    if (proxy == nullptr) return "";
    const auto settings = proxy->find("settings");
    if (settings == proxy->end() || !settings->is_object()) return "";
    // "servers" is read only when "vnext" yields no address. Passed-over entries do not end the
    // search: "localhost" followed by "vpn.example" gives the second.
    for (const char* list_key : {"vnext", "servers"}) {
      const auto servers = settings->find(list_key);
      if (servers == settings->end() || !servers->is_array()) continue;
      for (const json& server : *servers) {
        if (!server.is_object()) continue;
        const auto address = server.find("address");
        if (address == server.end() || !address->is_string()) continue;
        const std::string value = address->get<std::string>();
        if (IsPassedOverAddress(value)) continue;
        log.Info("Extracted server address (outbounds): " + value);
        return value;
      }
    }
    return "";
  } catch (const std::exception& e) {
    log.Error(std::string("Failed to extract server address: ") + e.what());
    return "";
  }
}

}  // namespace quorvel
