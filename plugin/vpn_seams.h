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
};

}  // namespace quorvel
