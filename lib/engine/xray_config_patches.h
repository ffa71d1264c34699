// Patches applied to an Xray document before it is sent to the core.
#pragma once

#include "lib/utils/json_fields.h"

namespace app {

// Adds (enabled) or removes (disabled) the rule that sends advertising domains to a
// "blackhole" outbound. Returns a new document; the argument is left as it is. Turning the
// filter off keeps a blocking outbound that is already there.
Json applyDisableAdsRule(const Json& document, bool enabled);

}  // namespace app
