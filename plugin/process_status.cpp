/*
 * Folds two liveness flags into one word; "partial" does not say which is down.
 */
#include "plugin/process_status.h"

namespace quorvel {

const char* XrayStatusText(bool xray_alive, bool tunnel_alive) {
  if (xray_alive && tunnel_alive) return "running";
  if (xray_alive || tunnel_alive) return "partial";
  return "stopped";
}

}  // namespace quorvel
