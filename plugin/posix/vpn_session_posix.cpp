// The child programs exist only on Windows; on other systems the sequences report that.
#include <stdexcept>

#include "plugin/process_status.h"
#include "plugin/vpn_session.h"

namespace quorvel {

namespace {
[[noreturn]] void Unavailable() { throw std::runtime_error("Child programs need Windows"); }
}  // namespace

void VpnSession::Start(const std::string&, const std::string&) { Unavailable(); }
void VpnSession::Stop() {}
bool VpnSession::TestConfig(const std::string&) { Unavailable(); }
// No child program ever runs here, whatever the flags say.
std::string VpnSession::Status() { return XrayStatusText(false, false); }

}  // namespace quorvel
