#include "plugin/tun_bypass_settings.h"

namespace quorvel {

BypassSettings LoadBypassSettings() { return BypassSettings{}; }

}  // namespace quorvel
