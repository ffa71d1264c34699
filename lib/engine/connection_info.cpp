/*
 * Gives each connection status a fixed lower-case word; a value outside the four named ones falls
 * through the switch to "disconnected".
 */
#include "lib/engine/connection_info.h"

namespace app {

const char* connectionStatusName(ConnectionStatus status) {
  switch (status) {
    case ConnectionStatus::disconnected: return "disconnected";
    case ConnectionStatus::connecting: return "connecting";
    case ConnectionStatus::connected: return "connected";
    case ConnectionStatus::error: return "error";
  }
  return "disconnected";
}

}  // namespace app
