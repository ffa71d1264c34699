// One server configuration in full: its protocol, address and port, the shortened id, the share
// link (with a copy button) and the stored document. Pushed by a server tile's details button.
#pragma once

#include <string>

#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/utils/json_fields.h"
#include "toolkit/material/icons.h"
#include "toolkit/widgets/framework.h"

namespace app {

// How this screen shows a protocol; the protocol text is compared exactly.
struct ProtocolLook {
  toolkit::Color color;
  toolkit::IconData icon;
  std::string name;
};
ProtocolLook protocolLook(const std::string& protocol);

// An id of at most 8 characters whole, a longer one as its first 4, "..." and its last 4.
std::string obscureId(const std::string& id);

// The document with two blanks of indentation per level, one member a line, in stored order.
std::string formatConfigJson(const Json& document);

class ConfigDetailsScreen : public toolkit::StatefulWidget {
 public:
  explicit ConfigDetailsScreen(ProtocolConfigPtr config, toolkit::Key key = {})
      : StatefulWidget(std::move(key)), config(std::move(config)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
  ProtocolConfigPtr config;
};

}  // namespace app
