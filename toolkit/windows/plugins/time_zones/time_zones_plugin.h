// Time zones on the channel "time_zones": "getLocalTimezone" answers the system's zone name,
// "getAvailableTimezones" the list of zone names the system knows.
#pragma once

#include "toolkit/channels/plugin_registrar.h"

namespace toolkit {

inline constexpr char kTimeZonesChannel[] = "time_zones";

void RegisterTimeZonesPlugin(PluginRegistrar* registrar);

}  // namespace toolkit
