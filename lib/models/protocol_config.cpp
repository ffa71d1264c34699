/*
 * Rebuilds stored server configurations from JSON and gives the base behaviour shared by the
 * protocols. The "protocol" field picks the concrete class, and an unknown protocol becomes a
 * plain base object with the common fields only. The base also wraps the outbound that a protocol
 * class supplies into a complete Xray document with a local SOCKS inbound.
 */
#include "lib/models/protocol_config.h"

#include "lib/protocols/shadowsocks_config.h"
#include "lib/protocols/trojan_config.h"
#include "lib/protocols/vless_config.h"
#include "lib/protocols/vmess_config.h"
#include "lib/utils/format_error.h"
#include "lib/utils/uri.h"
#include "native/constants.h"

namespace app {

// Copies by way of JSON, so the result has the right concrete class without a copy method in each.
// A field that toJson leaves out would be lost here.
ProtocolConfigPtr ProtocolConfig::withId(const ProtocolConfig& config, const std::string& id) {
  Json json = config.toJson();
  json["id"] = id;
  return fromJson(json);
}

ProtocolConfigPtr ProtocolConfig::fromJson(const Json& json) {
  if (!json.is_object()) throw FormatError("A stored configuration is not a JSON object");
  // An entry without a protocol is read as vmess.
  const std::string protocol = optionalString(json, "protocol").value_or("vmess");
  if (protocol == "vless") return std::make_shared<VlessConfig>(VlessConfig::fromJson(json));
  if (protocol == "vmess") return std::make_shared<VmessConfig>(VmessConfig::fromJson(json));
  if (protocol == "trojan") return std::make_shared<TrojanConfig>(TrojanConfig::fromJson(json));
  if (protocol == "shadowsocks" || protocol == "ss") {
    return std::make_shared<ShadowsocksConfig>(ShadowsocksConfig::fromJson(json));
  }
  CommonFields common{requireString(json, "id"), requireString(json, "remark"), requireString(json, "address"),
                      requireInt(json, "port"), optionalBool(json, "isConnected").value_or(false)};
  // The protocol is sure to be present here, as a missing one has already been taken as vmess
  // above.
  return std::make_shared<BaseProtocolConfig>(std::move(common), requireString(json, "protocol"));
}

Json BaseProtocolConfig::commonJson() const {
  Json json = Json::object();
  json["id"] = common_.id;
  json["remark"] = common_.remark;
  json["address"] = common_.address;
  json["port"] = common_.port;
  json["protocol"] = protocol_;
  json["isConnected"] = common_.isConnected;
  return json;
}

std::string BaseProtocolConfig::authorityHost() const { return hostForAuthority(common_.address); }

Json BaseProtocolConfig::toJson() const { return commonJson(); }

std::string BaseProtocolConfig::toShareUrl() const {
  return protocol_ + "://" + authorityHost() + ":" + std::to_string(common_.port);
}

Json BaseProtocolConfig::toXrayConfig() const {
  Json outbound = Json::object();
  outbound["tag"] = "proxy";
  outbound["protocol"] = protocol_;
  outbound["settings"] = Json::object();
  return Json{{"outbounds", Json::array({outbound})}};
}

Json BaseProtocolConfig::toFullXrayConfig() const {
  // Calls the version of the concrete protocol, so its outbound with its credentials and stream
  // settings is used.
  const Json own = toXrayConfig();
  Json outbounds = own.at("outbounds");
  // Added after the proxy outbound, because Xray sends traffic that no routing rule matches to the
  // first outbound.
  outbounds.push_back(Json{{"tag", "direct"}, {"protocol", "freedom"}, {"settings", Json::object()}});

  Json inbound = Json::object();
  inbound["tag"] = "socks";
  inbound["port"] = quorvel::kSocksPort;
  inbound["listen"] = quorvel::kSocksHost;
  inbound["protocol"] = "socks";
  inbound["sniffing"] = Json{{"enabled", false}, {"routeOnly", true}};
  // The inbound asks for no login and also accepts UDP.
  inbound["settings"] = Json{{"auth", "noauth"}, {"udp", true}};

  Json document = Json::object();
  document["log"] = Json{{"loglevel", "warning"}};
  document["inbounds"] = Json::array({inbound});
  document["outbounds"] = std::move(outbounds);
  return document;
}

}  // namespace app
