// The child programs exist only on Windows; on other systems the sequences report that.
#include <stdexcept>

#include "plugin/xray_client_plugin.h"

namespace quorvel {

namespace {
[[noreturn]] void Unavailable() { throw std::runtime_error("Child programs need Windows"); }
}  // namespace

void XrayClientPlugin::StartXray(const std::string&, const std::string&, const std::string&) {
  Unavailable();
}
bool XrayClientPlugin::SwitchServer(const std::string&) { return false; }
void XrayClientPlugin::StopXray() {}
bool XrayClientPlugin::TestConfig(const std::string&) { Unavailable(); }
void XrayClientPlugin::StartXrayProcess(const std::string&) { Unavailable(); }
void XrayClientPlugin::StopXrayProcess() {}
void XrayClientPlugin::MonitorXrayProcess() {}
void XrayClientPlugin::StartSingBoxTunnelProcess() { Unavailable(); }
void XrayClientPlugin::StartHevSocksTunnelProcess() { Unavailable(); }

}  // namespace quorvel
