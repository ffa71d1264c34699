// Seams of the start, switch and stop sequences: which routes they change, how they pause and
// how long they wait for the tunnel program. Empty means the system's own; tests put fakes here.
#pragma once

#include "plugin/child_process.h"
#include "plugin/server_switch.h"
#include "plugin/tunnel_stop.h"
#include "plugin/vpn_routes.h"

namespace quorvel {

struct VpnSequenceSeams {
  VpnRoutes* routes = nullptr;
  SequenceClock* clock = nullptr;
  TunnelStopTimes tunnel_stop_times;
  // How long a new core must keep running during a server switch to count as started.
  Millis switch_liveness_wait = kSwitchLivenessWait;
  // How long a new core must keep running, from its launch, for a full start to count it as
  // started: one that ends sooner refused its document.
  Millis core_settle = kSwitchLivenessWait;
  // How long a new sing-box must keep running to count as started.
  Millis sing_box_settle{2000};
  // How long the core's configuration test may take.
  Millis config_test_timeout{10000};
  // sing-box gets a console of its own (hidden); without it, a windowless one. Wine's console
  // host loses some new consoles at once, so its tests run without.
  bool sing_box_new_console = true;
};

}  // namespace quorvel
