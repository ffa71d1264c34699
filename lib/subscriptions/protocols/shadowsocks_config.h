// A Shadowsocks server.
#pragma once

#include <string>

#include "lib/subscriptions/protocols/protocol_config.h"

namespace app {

// Input for the constructor. The defaults for level, network and isConnected match those fromJson
// uses for missing keys, so change both together.
struct ShadowsocksFields {
  std::string id;
  std::string remark;
  std::string address;
  int port = 0;
  std::string method;
  std::string password;
  int level = 1;
  std::string network = "tcp";
  bool isConnected = false;
};

class ShadowsocksConfig : public BaseProtocolConfig {
 public:
  explicit ShadowsocksConfig(ShadowsocksFields fields);
  static ShadowsocksConfig fromJson(const Json& json);

  const std::string& method() const { return f_.method; }
  const std::string& password() const { return f_.password; }
  int level() const { return f_.level; }
  const std::string& network() const { return f_.network; }

  Json toJson() const override;
  std::string toShareUrl() const override;

 protected:
  void writeXrayOutbound(JsonWriter& out) const override;

 private:
  // After construction id, remark and address in here are moved-from; the base class holds the
  // real values.
  ShadowsocksFields f_;
};

}  // namespace app
