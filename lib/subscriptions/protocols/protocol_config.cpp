/*
 * Turns stored JSON into the right kind of server configuration and writes the documents for the
 * Xray core. fromJson picks the class by protocol name, and unknown names fall back to the base
 * class. Both documents get their proxy outbound from the virtual writeXrayOutbound, so a kind
 * overrides that one method and leaves the surroundings alone. The JSON forms are parsed back from
 * the written text, so text and object cannot drift apart.
 */
#include "lib/subscriptions/protocols/protocol_config.h"

#include "lib/subscriptions/protocols/shadowsocks_config.h"
#include "lib/subscriptions/protocols/trojan_config.h"
#include "lib/subscriptions/protocols/vless_config.h"
#include "lib/subscriptions/protocols/vmess_config.h"
#include "lib/utils/format_error.h"
#include "lib/utils/json_writer.h"
#include "lib/utils/uri.h"
#include "native/constants.h"

namespace app {

// Configurations are handed out as const, so the copy is made through JSON: write all keys,
// replace "id", read back. A key that a kind leaves out of toJson would be lost here, and one that
// fromJson requires would make this throw.
ProtocolConfigPtr ProtocolConfig::withId(const ProtocolConfig& config, const std::string& id) {
  Json json = config.toJson();
  json["id"] = id;
  return fromJson(json);
}

ProtocolConfigPtr ProtocolConfig::fromJson(const Json& json) {
  if (!json.is_object()) throw FormatError("A stored configuration is not a JSON object");
  const std::string protocol = optionalString(json, "protocol").value_or("vmess");
  if (protocol == "vless") return std::make_shared<VlessConfig>(VlessConfig::fromJson(json));
  if (protocol == "vmess") return std::make_shared<VmessConfig>(VmessConfig::fromJson(json));
  if (protocol == "trojan") return std::make_shared<TrojanConfig>(TrojanConfig::fromJson(json));
  // Both spellings are read, but ShadowsocksConfig always names itself "shadowsocks", so "ss" is
  // not written back.
  if (protocol == "shadowsocks" || protocol == "ss") {
    return std::make_shared<ShadowsocksConfig>(ShadowsocksConfig::fromJson(json));
  }
  // An unknown protocol keeps its name and the common fields. Keys beyond these are not kept and
  // will be missing from the next toJson.
  CommonFields common{requireString(json, "id"), requireString(json, "remark"), requireString(json, "address"),
                      requireInt(json, "port"), optionalBool(json, "isConnected").value_or(false)};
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

// Fallback for kinds without their own outbound: the settings stay empty. Overrides must also
// write exactly one complete object and tag it "proxy".
void BaseProtocolConfig::writeXrayOutbound(JsonWriter& out) const {
  out.beginObject().member("tag", "proxy").member("protocol", protocol_).key("settings").beginObject().endObject();
  out.endObject();
}

Json BaseProtocolConfig::toXrayConfig() const {
  JsonWriter out;
  out.beginObject().key("outbounds").beginArray();
  // Runs with an array open, so the outbound becomes its single element.
  writeXrayOutbound(out);
  out.endArray().endObject();
  return Json::parse(out.take());
}

// Opens and closes have to balance in this chain, since toFullXrayConfig parses the result.
std::string BaseProtocolConfig::toFullXrayDocument() const {
  // A server's document is well under this; one allocation then holds it.
  constexpr size_t kDocumentSize = 1536;
  JsonWriter out(kDocumentSize);
  out.beginObject();
  out.key("log").beginObject().member("loglevel", "warning").endObject();
  out.key("inbounds").beginArray().beginObject();
  out.member("tag", "socks").member("port", quorvel::kSocksPort).member("listen", quorvel::kSocksHost).member("protocol", "socks");
  out.key("sniffing").beginObject().member("enabled", false).member("routeOnly", true).endObject();
  out.key("settings").beginObject().member("auth", "noauth").member("udp", true).endObject();
  out.endObject().endArray();
  out.key("outbounds").beginArray();
  // The proxy has to come before "direct": the document has no routing rules, and Xray sends
  // unrouted traffic to the first outbound.
  writeXrayOutbound(out);
  out.beginObject().member("tag", "direct").member("protocol", "freedom").key("settings").beginObject().endObject();
  out.endObject();
  out.endArray();
  out.endObject();
  return out.take();
}

Json BaseProtocolConfig::toFullXrayConfig() const { return Json::parse(toFullXrayDocument()); }

}  // namespace app
