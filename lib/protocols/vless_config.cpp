/*
 * Converts a VLESS server between its stored JSON, its share link and its Xray outbound. It
 * follows the same pattern as the Trojan class, with extra fields for REALITY, flow, XHTTP and
 * gRPC. The security value and the transport type are handled separately in the stream settings,
 * so each pair of them gives its own mix of blocks. Defaults are filled in partly on reading and
 * partly when the outbound is built.
 */
#include "lib/protocols/vless_config.h"

#include "lib/utils/percent_encoding.h"

namespace app {

VlessConfig::VlessConfig(VlessFields fields)
    : BaseProtocolConfig({fields.id, fields.remark, fields.address, fields.port, fields.isConnected}, "vless"),
      f_(std::move(fields)) {}

// A missing security is read as "reality", not "tls" as for Trojan. The gRPC options stay none
// when missing, so that the stream settings can tell an unset option from one set to zero or
// false.
VlessConfig VlessConfig::fromJson(const Json& json) {
  return VlessConfig({
      .id = requireString(json, "id"),
      .remark = requireString(json, "remark"),
      .address = requireString(json, "address"),
      .port = requireInt(json, "port"),
      .uuid = requireString(json, "uuid"),
      .security = optionalString(json, "security").value_or("reality"),
      .type = optionalString(json, "type").value_or("tcp"),
      .path = optionalString(json, "path"),
      .host = optionalString(json, "host"),
      .flow = optionalString(json, "flow"),
      .sni = optionalString(json, "sni"),
      .fp = optionalString(json, "fp"),
      .pbk = optionalString(json, "pbk"),
      .sid = optionalString(json, "sid"),
      .mode = optionalString(json, "mode").value_or("auto"),
      .grpcHealthCheckTimeout = optionalInt(json, "grpcHealthCheckTimeout"),
      .grpcIdleTimeout = optionalInt(json, "grpcIdleTimeout"),
      .grpcMultiMode = optionalBool(json, "grpcMultiMode"),
      .isConnected = optionalBool(json, "isConnected").value_or(false),
  });
}

// Writes the optional fields even when they are none, under the same keys that fromJson reads. A
// key changed on one side only would lose its value on the next load, and in withId too.
Json VlessConfig::toJson() const {
  Json json = commonJson();
  json["uuid"] = f_.uuid;
  json["security"] = f_.security;
  json["type"] = f_.type;
  json["path"] = optionalToJson(f_.path);
  json["host"] = optionalToJson(f_.host);
  json["flow"] = optionalToJson(f_.flow);
  json["sni"] = optionalToJson(f_.sni);
  json["fp"] = optionalToJson(f_.fp);
  json["pbk"] = optionalToJson(f_.pbk);
  json["sid"] = optionalToJson(f_.sid);
  json["mode"] = f_.mode;
  json["grpcHealthCheckTimeout"] = optionalToJson(f_.grpcHealthCheckTimeout);
  json["grpcIdleTimeout"] = optionalToJson(f_.grpcIdleTimeout);
  json["grpcMultiMode"] = optionalToJson(f_.grpcMultiMode);
  return json;
}

std::string VlessConfig::toShareUrl() const {
  QueryPairs query;
  if (!f_.security.empty() && f_.security != "reality") query.emplace_back("security", f_.security);
  if (!f_.type.empty() && f_.type != "tcp") query.emplace_back("type", f_.type);
  const std::pair<const char*, const std::optional<std::string>*> optional[] = {
      {"path", &f_.path}, {"host", &f_.host}, {"flow", &f_.flow}, {"sni", &f_.sni},
      {"fp", &f_.fp},     {"pbk", &f_.pbk},   {"sid", &f_.sid}};
  for (const auto& [key, value] : optional) {
    if (*value && !(*value)->empty()) query.emplace_back(key, **value);
  }
  // Written even when it is the default, so the query is not empty and the question mark below
  // needs no condition.
  query.emplace_back("mode", f_.mode.empty() ? "auto" : f_.mode);
  // The link uses other names for the gRPC options than the stored JSON does: idle_timeout here,
  // grpcIdleTimeout there.
  if (f_.grpcIdleTimeout) query.emplace_back("idle_timeout", std::to_string(*f_.grpcIdleTimeout));
  if (f_.grpcHealthCheckTimeout) query.emplace_back("health_check_timeout", std::to_string(*f_.grpcHealthCheckTimeout));
  // An explicit false is written as well, since it differs from an unset option: it overrides a
  // mode of "multi" in the stream settings.
  if (f_.grpcMultiMode) query.emplace_back("multiMode", *f_.grpcMultiMode ? "true" : "false");

  return "vless://" + encodeUriComponent(f_.uuid) + "@" + authorityHost() + ":" + std::to_string(port()) + "?" +
         encodeQuery(query) + "#" + encodeUriComponent(remark());
}

// Builds one block for the security and one for the transport. A security or type that no branch
// knows adds no block of its own but is still named in the first two entries.
Json VlessConfig::streamSettings() const {
  Json stream = Json::object();
  stream["network"] = f_.type;
  stream["security"] = f_.security;
  if (f_.security == "reality") {
    Json reality = Json::object();
    reality["show"] = false;
    // REALITY needs a browser fingerprint, so "chrome" stands in when none is given.
    reality["fingerprint"] = f_.fp.value_or("chrome");
    reality["serverName"] = f_.sni.value_or("");
    reality["publicKey"] = f_.pbk.value_or("");
    reality["shortId"] = f_.sid.value_or("");
    reality["spiderX"] = "/";
    stream["realitySettings"] = std::move(reality);
  } else if (f_.security == "tls") {
    Json tls = Json::object();
    // Here, unlike in the REALITY branch, no substitute value is chosen for a missing name or
    // fingerprint.
    tls["serverName"] = optionalToJson(f_.sni);
    tls["fingerprint"] = optionalToJson(f_.fp);
    stream["tlsSettings"] = std::move(tls);
  }
  if (f_.type == "ws") {
    Json ws = Json::object();
    ws["path"] = optionalToJson(f_.path);
    ws["headers"] = Json{{"Host", optionalToJson(f_.host)}};
    stream["wsSettings"] = std::move(ws);
  } else if (f_.type == "xhttp") {
    Json xhttp = Json::object();
    xhttp["path"] = f_.path.value_or("/");
    // An empty mode can come from stored data, because fromJson fills in the default only when the
    // key is missing.
    xhttp["mode"] = f_.mode.empty() ? "auto" : f_.mode;
    stream["xhttpSettings"] = std::move(xhttp);
  } else if (f_.type == "grpc") {
    Json grpc = Json::object();
    // The path field doubles as the gRPC service name, as it does for Trojan.
    grpc["serviceName"] = f_.path.value_or("");
    // The explicit flag wins over the mode. An unset flag with mode "multi" gives true, while a
    // flag of false with mode "multi" gives false.
    grpc["multiMode"] = f_.grpcMultiMode.value_or(f_.mode == "multi");
    // The defaults of 60 and 20 apply only when the option is unset; a stored 0 is passed on as 0.
    grpc["idle_timeout"] = f_.grpcIdleTimeout.value_or(60);
    grpc["health_check_timeout"] = f_.grpcHealthCheckTimeout.value_or(20);
    // For gRPC the host becomes the authority, and the entry is left out when there is none.
    if (f_.host && !f_.host->empty()) grpc["authority"] = *f_.host;
    stream["grpcSettings"] = std::move(grpc);
  } else if (f_.type == "tcp") {
    stream["tcpSettings"] = Json{{"header", Json{{"type", "none"}}}};
  }
  return stream;
}

Json VlessConfig::toXrayConfig() const {
  Json user = Json::object();
  user["id"] = f_.uuid;
  user["flow"] = optionalToJson(f_.flow);
  // VLESS does not encrypt the payload itself, and Xray expects this to be stated; protection
  // comes from the stream settings below.
  user["encryption"] = "none";
  Json server = Json::object();
  server["address"] = address();
  server["port"] = port();
  server["users"] = Json::array({user});

  Json outbound = Json::object();
  outbound["protocol"] = "vless";
  // The server sits in a vnext list with the account in a users list inside it, whereas Trojan
  // puts its password directly on the server entry.
  outbound["settings"] = Json{{"vnext", Json::array({server})}};
  outbound["streamSettings"] = streamSettings();
  outbound["tag"] = "proxy";
  return Json{{"outbounds", Json::array({outbound})}};
}

}  // namespace app
