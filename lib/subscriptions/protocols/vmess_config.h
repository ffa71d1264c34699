// A VMess server over tcp or ws, with TLS when a server name is set or the cipher says "tls".
#pragma once

#include <optional>
#include <string>

#include "lib/subscriptions/protocols/protocol_config.h"

namespace app {

// The values a VmessConfig is built from; the order of the members is also the order fromJson must
// initialise them in.
struct VmessFields {
  std::string id;
  std::string remark;
  std::string address;
  int port = 0;
  std::string uuid;
  // Written as the user's security in the outbound; the value "tls" also turns TLS on in the
  // stream settings.
  std::string security = "auto";
  std::string network = "tcp";
  std::optional<std::string> path;
  // Used as the Host header for ws; the tcp block ignores it.
  std::optional<std::string> host;
  // More than a name: once set, it marks the server as TLS in both the share link and the
  // outbound.
  std::optional<std::string> sni;
  std::optional<std::string> fp;
  bool isConnected = false;
};

class VmessConfig : public BaseProtocolConfig {
 public:
  explicit VmessConfig(VmessFields fields);
  static VmessConfig fromJson(const Json& json);

  const std::string& uuid() const { return f_.uuid; }
  const std::string& security() const { return f_.security; }
  const std::string& network() const { return f_.network; }
  const std::optional<std::string>& path() const { return f_.path; }
  const std::optional<std::string>& host() const { return f_.host; }
  const std::optional<std::string>& sni() const { return f_.sni; }
  const std::optional<std::string>& fp() const { return f_.fp; }

  Json toJson() const override;
  std::string toShareUrl() const override;

 protected:
  void writeXrayOutbound(JsonWriter& out) const override;

 private:
  // Expects the key "streamSettings" to be written already and closes what it opens.
  void writeStreamSettings(JsonWriter& out) const;
  VmessFields f_;
};

}  // namespace app
