/*
 * Converts a Trojan server between its stored JSON, its share link and its Xray outbound. The
 * fields are held in one struct, while the common ones are also copied into the base class, which
 * supplies the accessors used here. The JSON form must keep each field, since stored servers are
 * read back from it; the link leaves out defaults to stay short.
 */
#include "lib/protocols/trojan_config.h"

#include "lib/utils/percent_encoding.h"

namespace app {

// The base is built before the member, so the common fields are copied out before the struct is
// moved.
TrojanConfig::TrojanConfig(TrojanFields fields)
    : BaseProtocolConfig({fields.id, fields.remark, fields.address, fields.port, fields.isConnected}, "trojan"),
      f_(std::move(fields)) {}

// Identity, address, port and password are required. A missing security is read as "tls" and a
// missing type as "tcp", the same defaults that toShareUrl leaves out.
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
  const std::pair<const char*, const std::optional<std::string>*> optional[] = {
      {"path", &f_.path}, {"host", &f_.host}, {"sni", &f_.sni}, {"fp", &f_.fp}};
  for (const auto& [key, value] : optional) {
    if (*value && !(*value)->empty()) query.emplace_back(key, **value);
  }
  std::string url = "trojan://" + encodeUriComponent(f_.password) + "@" + authorityHost() + ":" + std::to_string(port());
  // With only defaults the query is empty, and the question mark is left out too.
  if (!query.empty()) url += "?" + encodeQuery(query);
  return url + "#" + encodeUriComponent(remark());
}

Json TrojanConfig::streamSettings() const {
  Json stream = Json::object();
  stream["network"] = f_.type;
  stream["security"] = f_.security;
  if (f_.security == "tls") {
    Json tls = Json::object();
    // The TLS name is the sni if set, else the host, else the server address. With no sni and host
    // "a.example", it is "a.example".
    tls["serverName"] = f_.sni ? *f_.sni : f_.host ? *f_.host : address();
    tls["allowInsecure"] = false;
    tls["show"] = false;
    if (f_.fp && !f_.fp->empty()) tls["fingerprint"] = *f_.fp;
    stream["tlsSettings"] = std::move(tls);
  }
  if (f_.type == "ws") {
    Json ws = Json::object();
    ws["path"] = f_.path.value_or("/");
    // Without a host the headers are an empty object rather than a Host header with no value.
    ws["headers"] = f_.host && !f_.host->empty() ? Json{{"Host", *f_.host}} : Json::object();
    stream["wsSettings"] = std::move(ws);
  } else if (f_.type == "tcp") {
    stream["tcpSettings"] = Json{{"header", Json{{"type", "none"}}}};
  } else if (f_.type == "grpc") {
    // For gRPC the path field carries the service name. A type that matches none of these branches
    // gets only the network and security entries.
    stream["grpcSettings"] = Json{{"serviceName", f_.path.value_or("")}};
  }
  return stream;
}

Json TrojanConfig::toXrayConfig() const {
  Json server = Json::object();
  server["address"] = address();
  server["port"] = port();
  server["password"] = f_.password;
  server["flow"] = "";

  Json outbound = Json::object();
  outbound["protocol"] = "trojan";
  outbound["settings"] = Json{{"servers", Json::array({server})}};
  outbound["streamSettings"] = streamSettings();
  outbound["mux"] = Json{{"enabled", false}};
  outbound["tag"] = "proxy";
  // Returned as a one-element outbounds list, the shape toFullXrayConfig in the base class
  // extends.
  return Json{{"outbounds", Json::array({outbound})}};
}

}  // namespace app
