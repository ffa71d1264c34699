// A server the user can connect to: the abstract configuration and the fields all kinds share.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "lib/utils/json_fields.h"

namespace app {

class JsonWriter;
class ProtocolConfig;
using ProtocolConfigPtr = std::shared_ptr<const ProtocolConfig>;

class ProtocolConfig {
 public:
  virtual ~ProtocolConfig() = default;

  // Reads a stored object into the kind that "protocol" names (VMess when missing); throws
  // FormatError on a missing required key or a value of the wrong type.
  static ProtocolConfigPtr fromJson(const Json& json);
  // The same server under another id.
  static ProtocolConfigPtr withId(const ProtocolConfig& config, const std::string& id);

  virtual const std::string& id() const = 0;
  virtual const std::string& remark() const = 0;
  virtual const std::string& address() const = 0;
  virtual int port() const = 0;
  virtual const std::string& protocol() const = 0;
  virtual bool isConnected() const = 0;

  // The stored object: common keys, then the kind's keys, every key written.
  virtual Json toJson() const = 0;
  virtual std::string toShareUrl() const = 0;
  // {"outbounds": [the proxy outbound]}.
  virtual Json toXrayConfig() const = 0;
  // The whole document for the core: log, the local SOCKS inbound, the outbounds.
  virtual Json toFullXrayConfig() const = 0;
  // The same document as compact text, what dumpCompact writes for toFullXrayConfig().
  virtual std::string toFullXrayDocument() const = 0;
};

struct CommonFields {
  std::string id;
  std::string remark;
  std::string address;
  int port = 0;
  bool isConnected = false;
};

// A kind's fields give their shared part to the base, which alone keeps it.
template <class KindFields>
CommonFields takeCommonFields(KindFields& fields) {
  return {std::move(fields.id), std::move(fields.remark), std::move(fields.address), fields.port, fields.isConnected};
}

class BaseProtocolConfig : public ProtocolConfig {
 public:
  BaseProtocolConfig(CommonFields common, std::string protocol)
      : common_(std::move(common)), protocol_(std::move(protocol)) {}

  const std::string& id() const override { return common_.id; }
  const std::string& remark() const override { return common_.remark; }
  const std::string& address() const override { return common_.address; }
  int port() const override { return common_.port; }
  const std::string& protocol() const override { return protocol_; }
  bool isConnected() const override { return common_.isConnected; }

  Json toJson() const override;
  std::string toShareUrl() const override;
  Json toXrayConfig() const final;
  Json toFullXrayConfig() const final;
  std::string toFullXrayDocument() const final;

 protected:
  // The proxy outbound, one object; both documents are written from it.
  virtual void writeXrayOutbound(JsonWriter& out) const;
  // "id", "remark", "address", "port", "protocol", "isConnected", in this order.
  Json commonJson() const;
  // The address as a link's authority writes it: an IPv6 literal in brackets.
  std::string authorityHost() const;

 private:
  CommonFields common_;
  std::string protocol_;
};

}  // namespace app
