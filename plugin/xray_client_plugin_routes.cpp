// Placeholder until the network and route operations land.
#include <stdexcept>

#include "plugin/xray_client_plugin.h"

namespace quorvel {

std::string XrayClientPlugin::GetActiveNetwork() { throw std::runtime_error("not available"); }

void XrayClientPlugin::AddBypassRoutes(const std::vector<std::string>&) { throw std::runtime_error("not available"); }

}  // namespace quorvel
