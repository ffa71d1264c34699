/*
 * Carries a VMess server between its stored JSON, its share link and the outbound object Xray
 * reads. fromJson gathers the fields, the constructor gives the common ones to the base class and
 * keeps the struct in f_, and the writers combine f_ with the base's address(), port() and
 * remark(). writeXrayOutbound builds the server and user entry, then calls writeStreamSettings for
 * the transport and TLS part.
 */
#include "lib/subscriptions/protocols/vmess_config.h"

#include "lib/utils/base64.h"
#include "lib/utils/json_writer.h"

namespace app {

// Bases are initialised before members, so takeCommonFields gets `fields` before it is moved into
// f_.
VmessConfig::VmessConfig(VmessFields fields)
    : BaseProtocolConfig(takeCommonFields(fields), "vmess"),
      f_(std::move(fields)) {}

VmessConfig VmessConfig::fromJson(const Json& json) {
  // The order follows the declarations in VmessFields, as designated initialisers require. The
  // fallbacks "auto" and "tcp" must stay equal to the defaults there.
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

// The link is a JSON object in base64, so the whole server, remark included, sits in the encoded
// text. As the id is not part of it, ServerCatalogue can match a refreshed server to the one it
// had by this link.
std::string VmessConfig::toShareUrl() const {
  // All values are strings, the port too: 443 goes out as "443".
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
    // Empty values leave no key. With no host, path, sni or fp, the link holds just v, ps, add,
    // port, id, aid, net and type.
    if (!value.empty()) link[key] = value;
  }
  return "vmess://" + base64Encode(dumpCompact(link));
}

void VmessConfig::writeStreamSettings(JsonWriter& out) const {
  out.beginObject().member("network", f_.network);
  // The presence of sni is enough to turn TLS on, whatever `security` says; without it, `security`
  // must be exactly "tls".
  if (f_.sni || f_.security == "tls") {
    out.member("security", "tls");
    out.key("tlsSettings").beginObject().member("serverName", f_.sni).member("fingerprint", f_.fp).endObject();
  } else {
    out.member("security", "none");
  }
  // A network other than ws or tcp gets no transport block, just its name and the security part.
  if (f_.network == "ws") {
    out.key("wsSettings").beginObject().member("path", f_.path);
    out.key("headers").beginObject().member("Host", f_.host).endObject().endObject();
  } else if (f_.network == "tcp") {
    out.key("tcpSettings").beginObject().key("header").beginObject().member("type", "none").endObject().endObject();
  }
  out.endObject();
}

void VmessConfig::writeXrayOutbound(JsonWriter& out) const {
  out.beginObject().member("protocol", "vmess");
  out.key("settings").beginObject().key("vnext").beginArray().beginObject();
  out.member("address", address()).member("port", port());
  out.key("users").beginArray().beginObject().member("id", f_.uuid).member("security", f_.security).endObject().endArray();
  out.endObject().endArray().endObject();
  // writeStreamSettings opens an object without a key, so this key has to be written right before
  // it.
  out.key("streamSettings");
  writeStreamSettings(out);
  out.member("tag", "proxy").endObject();
}

}  // namespace app
