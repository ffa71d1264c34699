// A Trojan server: TLS by default, over tcp, ws or grpc.
#pragma once

#include <optional>
#include <string>

#include "lib/subscriptions/protocols/protocol_config.h"

namespace app {

// Input for the constructor. The defaults for security, type and isConnected repeat those in
// fromJson, and toShareUrl omits "tls" and "tcp", so these places have to agree.
struct TrojanFields {
  std::string id;
  std::string remark;
  std::string address;
  int port = 0;
  std::string password;
  std::string security = "tls";
  std::string type = "tcp";
  // The request path for ws, or the service name for grpc; unused for tcp.
  std::optional<std::string> path;
  // Sent as the Host header over ws, and used as the TLS server name when sni is absent.
  std::optional<std::string> host;
  std::optional<std::string> sni;
  std::optional<std::string> fp;
  bool isConnected = false;
};

class TrojanConfig : public BaseProtocolConfig {
 public:
  explicit TrojanConfig(TrojanFields fields);
  static TrojanConfig fromJson(const Json& json);

  const std::string& password() const { return f_.password; }
  const std::string& security() const { return f_.security; }
  const std::string& type() const { return f_.type; }
  const std::optional<std::string>& path() const { return f_.path; }
  const std::optional<std::string>& host() const { return f_.host; }
  const std::optional<std::string>& sni() const { return f_.sni; }
  const std::optional<std::string>& fp() const { return f_.fp; }

  Json toJson() const override;
  std::string toShareUrl() const override;

 protected:
  void writeXrayOutbound(JsonWriter& out) const override;

 private:
  // Writes one complete object, the value of "streamSettings" in the outbound.
  void writeStreamSettings(JsonWriter& out) const;
  TrojanFields f_;
};

}  // namespace app
