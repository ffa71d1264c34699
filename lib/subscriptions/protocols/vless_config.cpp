/*
 * Carries a VLESS server between its stored JSON, its share link and the outbound object Xray
 * reads. fromJson fills a VlessFields, the constructor passes the common part to the base class
 * and keeps the fields in f_, and the writers read f_ along with address(), port() and remark()
 * from the base. writeXrayOutbound writes the outer object and leaves the transport and encryption
 * part to writeStreamSettings. Once constructed, f_ is only read here, so the three forms describe
 * the same server.
 */
#include "lib/subscriptions/protocols/vless_config.h"

#include "lib/utils/json_writer.h"
#include "lib/utils/percent_encoding.h"

namespace app {

// The base is initialised before f_, so takeCommonFields works on `fields` before the move empties
// it.
VlessConfig::VlessConfig(VlessFields fields)
    : BaseProtocolConfig(takeCommonFields(fields), "vless"),
      f_(std::move(fields)) {}

// Designated initialisers must follow the order in which VlessFields declares its members, so a
// new field goes in the same place in both. The fallbacks repeat the struct's own defaults because
// an initialiser given here replaces them: change both together.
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

Json VlessConfig::toJson() const {
  Json json = commonJson();
  json["uuid"] = f_.uuid;
  json["security"] = f_.security;
  json["type"] = f_.type;
  // The key is written even when the field is unset; the keys match those fromJson reads.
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

// The server's id and isConnected are left out, so two records of one server give the same link.
// ServerCatalogue compares these links to carry ids over a refresh: a change to what goes in here
// changes which servers count as the same.
std::string VlessConfig::toShareUrl() const {
  QueryPairs query;
  // The defaults are left out. A "reality" server over "tcp" with no optional field set carries
  // just `mode` in its query.
  if (!f_.security.empty() && f_.security != "reality") query.emplace_back("security", f_.security);
  if (!f_.type.empty() && f_.type != "tcp") query.emplace_back("type", f_.type);
  // Pointers keep the optionals from being copied into the table; they point into f_, which
  // outlives the loop.
  const std::pair<const char*, const std::optional<std::string>*> optional[] = {
      {"path", &f_.path}, {"host", &f_.host}, {"flow", &f_.flow}, {"sni", &f_.sni},
      {"fp", &f_.fp},     {"pbk", &f_.pbk},   {"sid", &f_.sid}};
  for (const auto& [key, value] : optional) {
    if (*value && !(*value)->empty()) query.emplace_back(key, **value);
  }
  // Written even when it is the default, so the query after "?" has at least this one pair.
  query.emplace_back("mode", f_.mode.empty() ? "auto" : f_.mode);
  if (f_.grpcIdleTimeout) query.emplace_back("idle_timeout", std::to_string(*f_.grpcIdleTimeout));
  if (f_.grpcHealthCheckTimeout) query.emplace_back("health_check_timeout", std::to_string(*f_.grpcHealthCheckTimeout));
  if (f_.grpcMultiMode) query.emplace_back("multiMode", *f_.grpcMultiMode ? "true" : "false");

  return "vless://" + encodeUriComponent(f_.uuid) + "@" + authorityHost() + ":" + std::to_string(port()) + "?" +
         encodeQuery(query) + "#" + encodeUriComponent(remark());
}

// Writes a whole object, so the caller must have written its key just before. A `type` other than
// ws, xhttp, grpc or tcp gets `network` and `security` but no transport block.
void VlessConfig::writeStreamSettings(JsonWriter& out) const {
  out.beginObject().member("network", f_.type).member("security", f_.security);
  if (f_.security == "reality") {
    out.key("realitySettings").beginObject().member("show", false).member("fingerprint", f_.fp.value_or("chrome"));
    out.member("serverName", f_.sni.value_or("")).member("publicKey", f_.pbk.value_or(""));
    out.member("shortId", f_.sid.value_or("")).member("spiderX", "/").endObject();
  } else if (f_.security == "tls") {
    out.key("tlsSettings").beginObject().member("serverName", f_.sni).member("fingerprint", f_.fp).endObject();
  }
  if (f_.type == "ws") {
    out.key("wsSettings").beginObject().member("path", f_.path);
    out.key("headers").beginObject().member("Host", f_.host).endObject().endObject();
  } else if (f_.type == "xhttp") {
    out.key("xhttpSettings").beginObject().member("path", f_.path.value_or("/"));
    out.member("mode", f_.mode.empty() ? std::string("auto") : f_.mode).endObject();
  } else if (f_.type == "grpc") {
    out.key("grpcSettings").beginObject().member("serviceName", f_.path.value_or(""));
    // An explicit flag wins over the mode: false with mode "multi" gives false, while an unset
    // flag with mode "multi" gives true.
    out.member("multiMode", f_.grpcMultiMode.value_or(f_.mode == "multi"));
    out.member("idle_timeout", f_.grpcIdleTimeout.value_or(60));
    out.member("health_check_timeout", f_.grpcHealthCheckTimeout.value_or(20));
    // An empty host is treated like an unset one, so no blank authority is written.
    if (f_.host && !f_.host->empty()) out.member("authority", *f_.host);
    out.endObject();
  } else if (f_.type == "tcp") {
    out.key("tcpSettings").beginObject().key("header").beginObject().member("type", "none").endObject().endObject();
  }
  out.endObject();
}

void VlessConfig::writeXrayOutbound(JsonWriter& out) const {
  out.beginObject().member("protocol", "vless");
  out.key("settings").beginObject().key("vnext").beginArray().beginObject();
  out.member("address", address()).member("port", port());
  out.key("users").beginArray().beginObject();
  // VLESS has no encryption of its own, and Xray expects the word "none" here; protection comes
  // from the stream settings.
  out.member("id", f_.uuid).member("flow", f_.flow).member("encryption", "none");
  out.endObject().endArray();
  out.endObject().endArray().endObject();
  // The key must come directly before the call, which opens the object that is its value. The tag
  // then lands in the outer object, as the stream object is closed by that time.
  out.key("streamSettings");
  writeStreamSettings(out);
  out.member("tag", "proxy").endObject();
}

}  // namespace app
