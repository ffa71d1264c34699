// A VLESS server: REALITY or TLS, over tcp, ws, xhttp or grpc.
#pragma once

#include <optional>
#include <string>

#include "lib/subscriptions/protocols/protocol_config.h"

namespace app {

// The plain values a VlessConfig is built from. Fields with a default are plain types, while
// std::optional marks those whose absence matters to the writers.
struct VlessFields {
  std::string id;
  std::string remark;
  std::string address;
  int port = 0;
  std::string uuid;
  std::string security = "reality";
  std::string type = "tcp";
  // Means a different thing per transport: the path for ws and xhttp ("/" when unset for xhttp),
  // the service name for grpc. The tcp block does not use it.
  std::optional<std::string> path;
  // The Host header for ws and the authority for grpc.
  std::optional<std::string> host;
  std::optional<std::string> flow;
  std::optional<std::string> sni;
  std::optional<std::string> fp;
  std::optional<std::string> pbk;
  std::optional<std::string> sid;
  // Goes out as the xhttp mode; for grpc it decides multiMode when grpcMultiMode is unset.
  std::string mode = "auto";
  // Left out of the share link when unset; the outbound then gets 20, and 60 for grpcIdleTimeout.
  std::optional<int> grpcHealthCheckTimeout;
  std::optional<int> grpcIdleTimeout;
  std::optional<bool> grpcMultiMode;
  bool isConnected = false;
};

class VlessConfig : public BaseProtocolConfig {
 public:
  explicit VlessConfig(VlessFields fields);
  static VlessConfig fromJson(const Json& json);

  const std::string& uuid() const { return f_.uuid; }
  const std::string& security() const { return f_.security; }
  const std::string& type() const { return f_.type; }
  const std::optional<std::string>& path() const { return f_.path; }
  const std::optional<std::string>& host() const { return f_.host; }
  const std::optional<std::string>& flow() const { return f_.flow; }
  const std::optional<std::string>& sni() const { return f_.sni; }
  const std::optional<std::string>& fp() const { return f_.fp; }
  const std::optional<std::string>& pbk() const { return f_.pbk; }
  const std::optional<std::string>& sid() const { return f_.sid; }
  const std::string& mode() const { return f_.mode; }
  std::optional<int> grpcHealthCheckTimeout() const { return f_.grpcHealthCheckTimeout; }
  std::optional<int> grpcIdleTimeout() const { return f_.grpcIdleTimeout; }
  std::optional<bool> grpcMultiMode() const { return f_.grpcMultiMode; }

  Json toJson() const override;
  std::string toShareUrl() const override;

 protected:
  void writeXrayOutbound(JsonWriter& out) const override;

 private:
  // Writes the value of "streamSettings" for writeXrayOutbound, which writes the key.
  void writeStreamSettings(JsonWriter& out) const;
  VlessFields f_;
};

}  // namespace app
