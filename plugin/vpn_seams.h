// Seams of the start, switch and stop sequences: which routes they change, how they pause and
// how long they wait for the tunnel program. Empty means the system's own; tests put fakes here.
#pragma once

#include "plugin/child_process.h"
#include "plugin/tunnel_stop.h"
#include "plugin/vpn_routes.h"

namespace quorvel {

struct VpnSequenceSeams {
  VpnRoutes* routes = nullptr;
  SequenceClock* clock = nullptr;
  TunnelStopTimes tunnel_stop_times;
  // sing-box gets a console of its own (hidden); without it, a windowless one. Wine's console
  // host loses some new consoles at once, so its tests run without.
  bool sing_box_new_console = true;
};

}  // namespace quorvel
