// The values the channel answers with.
#pragma once

#include <vector>

#include "plugin/process_list.h"
#include "plugin/tun_settings.h"
#include "toolkit/channels/encodable_value.h"

namespace quorvel {

toolkit::EncodableValue TunSettingsAnswer(const TunSettings& settings);
toolkit::EncodableValue ProcessRoutingAnswer(const TunSettings& settings);
// Rules without values are left out.
toolkit::EncodableValue SiteRoutingAnswer(const TunSettings& settings);
// {"processes": [{"name", "pid" (64-bit), "icon" only when not empty}]}.
toolkit::EncodableValue ProcessRowsAnswer(const std::vector<RunningProcessEntry>& rows);
// One map per row: "pid" (64-bit), "name", "path" (a fresh image path, empty when unreadable).
toolkit::EncodableValue ListWindowsProcesses();
toolkit::EncodableValue GetStats();

}  // namespace quorvel
