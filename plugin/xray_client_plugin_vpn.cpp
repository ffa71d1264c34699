// Placeholder until the child programs and the start, switch and stop sequences land.
#include <stdexcept>

#include "plugin/xray_client_plugin.h"

namespace quorvel {

void XrayClientPlugin::StartXray(const std::string&, const std::string&, const std::string&) {
  throw std::runtime_error("not available");
}

void XrayClientPlugin::StopXray() { throw std::runtime_error("not available"); }

bool XrayClientPlugin::TestConfig(const std::string&) { throw std::runtime_error("not available"); }

}  // namespace quorvel
