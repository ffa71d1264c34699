#include "lib/subscriptions/protocols/shadowsocks_config.h"

#include "lib/utils/base64.h"
#include "lib/utils/json_writer.h"
#include "lib/utils/percent_encoding.h"

namespace app {

// The base is initialised first and moves id, remark and address out of fields; f_ then takes what
// is left. Read those three through the base's getters, not from f_.
ShadowsocksConfig::ShadowsocksConfig(ShadowsocksFields fields)
    : BaseProtocolConfig(takeCommonFields(fields), "shadowsocks"),
      f_(std::move(fields)) {}

ShadowsocksConfig ShadowsocksConfig::fromJson(const Json& json) {
  return ShadowsocksConfig({
      .id = requireString(json, "id"),
      .remark = requireString(json, "remark"),
      .address = requireString(json, "address"),
      .port = requireInt(json, "port"),
      .method = requireString(json, "method"),
      .password = requireString(json, "password"),
      .level = optionalInt(json, "level").value_or(1),
      .network = optionalString(json, "network").value_or("tcp"),
      .isConnected = optionalBool(json, "isConnected").value_or(false),
  });
}

Json ShadowsocksConfig::toJson() const {
  Json json = commonJson();
  json["method"] = f_.method;
  json["password"] = f_.password;
  json["level"] = f_.level;
  json["network"] = f_.network;
  return json;
}

std::string ShadowsocksConfig::toShareUrl() const {
  const std::string plain = f_.method + ":" + f_.password + "@" + authorityHost() + ":" + std::to_string(port());
  return "ss://" + base64Encode(plain) + "#" + encodeUriComponent(remark());
}

void ShadowsocksConfig::writeXrayOutbound(JsonWriter& out) const {
  out.beginObject().member("protocol", "shadowsocks");
  out.key("settings").beginObject().key("servers").beginArray().beginObject();
  // The address goes in as stored; the brackets around an IPv6 literal belong to links only.
  out.member("address", address()).member("port", port()).member("method", f_.method).member("password", f_.password);
  out.member("level", f_.level).member("ota", false);
  out.endObject().endArray().endObject();
  out.key("streamSettings").beginObject().member("network", f_.network).endObject();
  out.member("tag", "proxy").endObject();
}

}  // namespace app
