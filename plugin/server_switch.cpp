/*
 * Restarts the core in a loop of tear-down, start and a short watch for an early exit.
 */
#include "plugin/server_switch.h"

#include <exception>
#include <string>

namespace quorvel {

bool RunServerSwitch(CoreRestarter& core, const StepLog& log, Millis liveness_wait) {
  log.Info("SwitchServer: replacing Xray, tunnel stays up");
  for (int attempt = 1;; ++attempt) {
    // Tearing down first also clears the third failed core: pass 4 does just this, then gives up.
    core.TearDownCore();
    if (attempt > kSwitchAttempts) return false;
    try {
      core.StartCore();
    } catch (const std::exception& error) {
      log.Error(std::string("SwitchServer: start failed: ") + error.what());
      return false;
    }
    // A timeout is the good result: the core outlived the wait.
    if (core.WaitCore(liveness_wait) == WaitResult::kTimeout) {
      log.Info("SwitchServer: Xray restarted on attempt " + std::to_string(attempt));
      return true;
    }
    log.Warn("SwitchServer: Xray exited right after start, attempt " + std::to_string(attempt));
  }
}

}  // namespace quorvel
