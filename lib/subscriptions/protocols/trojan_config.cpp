#include "lib/subscriptions/protocols/trojan_config.h"

#include "lib/utils/json_writer.h"
#include "lib/utils/percent_encoding.h"

namespace app {

// takeCommonFields empties id, remark and address before f_ is moved in, so later code reads these
// through the base's getters.
TrojanConfig::TrojanConfig(TrojanFields fields)
    : BaseProtocolConfig(takeCommonFields(fields), "trojan"),
      f_(std::move(fields)) {}

TrojanConfig TrojanConfig::fromJson(const Json& json) {
  return TrojanConfig({
      .id = requireString(json, "id"),
      .remark = requireString(json, "remark"),
      .address = requireString(json, "address"),
      .port = requireInt(json, "port"),
      .password = requireString(json, "password"),
      .security = optionalString(json, "security").value_or("tls"),
      .type = optionalString(json, "type").value_or("tcp"),
      .path = optionalString(json, "path"),
      .host = optionalString(json, "host"),
      .sni = optionalString(json, "sni"),
      .fp = optionalString(json, "fp"),
      .isConnected = optionalBool(json, "isConnected").value_or(false),
  });
}

Json TrojanConfig::toJson() const {
  Json json = commonJson();
  json["password"] = f_.password;
  json["security"] = f_.security;
  json["type"] = f_.type;
  json["path"] = optionalToJson(f_.path);
  json["host"] = optionalToJson(f_.host);
  json["sni"] = optionalToJson(f_.sni);
  json["fp"] = optionalToJson(f_.fp);
  return json;
}

std::string TrojanConfig::toShareUrl() const {
  QueryPairs query;
  if (!f_.security.empty() && f_.security != "tls") query.emplace_back("security", f_.security);
  if (!f_.type.empty() && f_.type != "tcp") query.emplace_back("type", f_.type);
  // Pointers avoid copying the strings, and the order of this list is the order in the link.
  const std::pair<const char*, const std::optional<std::string>*> optional[] = {
      {"path", &f_.path}, {"host", &f_.host}, {"sni", &f_.sni}, {"fp", &f_.fp}};
  for (const auto& [key, value] : optional) {
    // Absent and empty values are both left out of the link.
    if (*value && !(*value)->empty()) query.emplace_back(key, **value);
  }
  std::string url = "trojan://" + encodeUriComponent(f_.password) + "@" + authorityHost() + ":" + std::to_string(port());
  if (!query.empty()) url += "?" + encodeQuery(query);
  return url + "#" + encodeUriComponent(remark());
}

void TrojanConfig::writeStreamSettings(JsonWriter& out) const {
  out.beginObject().member("network", f_.type).member("security", f_.security);
  if (f_.security == "tls") {
    out.key("tlsSettings").beginObject();
    // The server name is the sni if present, otherwise the host, otherwise the server's address.
    out.member("serverName", f_.sni ? *f_.sni : f_.host ? *f_.host : address());
    out.member("allowInsecure", false).member("show", false);
    if (f_.fp && !f_.fp->empty()) out.member("fingerprint", *f_.fp);
    out.endObject();
  }
  // Each transport has its own block. A type other than ws, tcp or grpc gets none, just the
  // network and security members above.
  if (f_.type == "ws") {
    out.key("wsSettings").beginObject().member("path", f_.path.value_or("/")).key("headers").beginObject();
    if (f_.host && !f_.host->empty()) out.member("Host", *f_.host);
    out.endObject().endObject();
  } else if (f_.type == "tcp") {
    out.key("tcpSettings").beginObject().key("header").beginObject().member("type", "none").endObject().endObject();
  } else if (f_.type == "grpc") {
    // For grpc the path field carries the service name; without one the name is empty.
    out.key("grpcSettings").beginObject().member("serviceName", f_.path.value_or("")).endObject();
  }
  out.endObject();
}

void TrojanConfig::writeXrayOutbound(JsonWriter& out) const {
  out.beginObject().member("protocol", "trojan");
  out.key("settings").beginObject().key("servers").beginArray().beginObject();
  out.member("address", address()).member("port", port()).member("password", f_.password).member("flow", "");
  out.endObject().endArray().endObject();
  out.key("streamSettings");
  // Writes the value for the key opened just before, so nothing may be written between the two.
  writeStreamSettings(out);
  out.key("mux").beginObject().member("enabled", false).endObject();
  out.member("tag", "proxy").endObject();
}

}  // namespace app
