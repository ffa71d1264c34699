// The bypass routes' view of the TUN and routing settings file.
#pragma once

#include "plugin/network_routes.h"

namespace quorvel {

struct TunSettings;

BypassSettings BypassSettingsFrom(const TunSettings& settings);
// Reads the settings file afresh.
BypassSettings LoadBypassSettings();

}  // namespace quorvel
