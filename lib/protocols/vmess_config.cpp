#include "lib/protocols/vmess_config.h"

#include "lib/utils/base64.h"

namespace app {

VmessConfig::VmessConfig(VmessFields fields)
    : BaseProtocolConfig({fields.id, fields.remark, fields.address, fields.port, fields.isConnected}, "vmess"),
      f_(std::move(fields)) {}

VmessConfig VmessConfig::fromJson(const Json& json) {
  // With security and network absent the server gets "auto" and "tcp"; path, host, sni and fp stay
  // unset, and streamSettings later reads the presence of an sni as a wish for TLS.
  return VmessConfig({
      .id = requireString(json, "id"),
      .remark = requireString(json, "remark"),
      .address = requireString(json, "address"),
      .port = requireInt(json, "port"),
      .uuid = requireString(json, "uuid"),
      .security = optionalString(json, "security").value_or("auto"),
      .network = optionalString(json, "network").value_or("tcp"),
      .path = optionalString(json, "path"),
      .host = optionalString(json, "host"),
      .sni = optionalString(json, "sni"),
      .fp = optionalString(json, "fp"),
      .isConnected = optionalBool(json, "isConnected").value_or(false),
  });
}

Json VmessConfig::toJson() const {
  Json json = commonJson();
  json["uuid"] = f_.uuid;
  json["security"] = f_.security;
  json["network"] = f_.network;
  json["path"] = optionalToJson(f_.path);
  json["host"] = optionalToJson(f_.host);
  json["sni"] = optionalToJson(f_.sni);
  json["fp"] = optionalToJson(f_.fp);
  return json;
}

std::string VmessConfig::toShareUrl() const {
  const std::pair<const char*, std::string> pairs[] = {
      {"v", "2"},
      {"ps", remark()},
      {"add", address()},
      {"port", std::to_string(port())},
      {"id", f_.uuid},
      {"aid", "0"},
      {"net", f_.network},
      {"type", "none"},
      {"host", f_.host.value_or("")},
      {"path", f_.path.value_or("")},
      {"tls", f_.sni ? "tls" : ""},
      {"sni", f_.sni.value_or("")},
      {"fp", f_.fp.value_or("")},
  };
  Json link = Json::object();
  for (const auto& [key, value] : pairs) {
    // Empty values are left out of the link: without an sni, the keys tls and sni do not appear in
    // it at all.
    if (!value.empty()) link[key] = value;
  }
  return "vmess://" + base64Encode(dumpCompact(link));
}

Json VmessConfig::streamSettings() const {
  Json stream = Json::object();
  stream["network"] = f_.network;
  // An sni alone is enough to turn TLS on: sni "a.example" with security "auto" takes this branch,
  // while the same server without the sni gets "none".
  if (f_.sni || f_.security == "tls") {
    stream["security"] = "tls";
    Json tls = Json::object();
    tls["serverName"] = optionalToJson(f_.sni);
    tls["fingerprint"] = optionalToJson(f_.fp);
    stream["tlsSettings"] = std::move(tls);
  } else {
    stream["security"] = "none";
  }
  // Just ws and tcp get a settings object here; another network name is passed on in "network"
  // with nothing added.
  if (f_.network == "ws") {
    Json ws = Json::object();
    ws["path"] = optionalToJson(f_.path);
    ws["headers"] = Json{{"Host", optionalToJson(f_.host)}};
    stream["wsSettings"] = std::move(ws);
  } else if (f_.network == "tcp") {
    stream["tcpSettings"] = Json{{"header", Json{{"type", "none"}}}};
  }
  return stream;
}

Json VmessConfig::toXrayConfig() const {
  Json user = Json::object();
  user["id"] = f_.uuid;
  user["security"] = f_.security;
  Json server = Json::object();
  server["address"] = address();
  server["port"] = port();
  server["users"] = Json::array({user});

  Json outbound = Json::object();
  outbound["protocol"] = "vmess";
  outbound["settings"] = Json{{"vnext", Json::array({server})}};
  outbound["streamSettings"] = streamSettings();
  outbound["tag"] = "proxy";
  return Json{{"outbounds", Json::array({outbound})}};
}

}  // namespace app
