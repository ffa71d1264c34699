// Replacing only the Xray core while the tunnel stays up: up to three attempts, each judged by
// whether the new core still runs 400 ms after its start.
#pragma once

#include "plugin/child_process.h"
#include "plugin/step_log.h"

namespace quorvel {

class CoreRestarter {
 public:
  virtual ~CoreRestarter() = default;
  virtual void TearDownCore() = 0;
  // Overrides, writes and starts the core; raises when it cannot.
  virtual void StartCore() = 0;
  virtual WaitResult WaitCore(Millis timeout) = 0;
};

inline constexpr int kSwitchAttempts = 3;
inline constexpr Millis kSwitchLivenessWait{400};

// true when a new core runs; false after three early exits or a failed start. A core counts as
// running when it has not ended within liveness_wait of its start.
bool RunServerSwitch(CoreRestarter& core, const StepLog& log, Millis liveness_wait = kSwitchLivenessWait);

}  // namespace quorvel
