// Ending the tunnel program in stages: window close request (sing-box only), grace period,
// console event, a last bounded wait, and termination when nothing else worked.
#pragma once

#include <optional>

#include "plugin/child_process.h"
#include "plugin/step_log.h"

namespace quorvel {

// The tunnel program as the stop sequence drives it.
class StoppableProcess {
 public:
  virtual ~StoppableProcess() = default;
  // The exit code (kStillActive while it runs); none when the query failed.
  virtual std::optional<uint32_t> ExitCode() = 0;
  virtual WaitResult Wait(Millis timeout) = 0;
  // Window close and thread quit messages, then a wait; true only when the process ended.
  virtual bool RequestGuiClose(Millis timeout) = 0;
  // true only when the event was raised on the program's console.
  virtual bool SendConsoleEvent(ConsoleEvent event) = 0;
  virtual void Terminate() = 0;
};

struct TunnelStopTimes {
  Millis gui_close{5000};
  Millis grace{3000};
  Millis after_event{7000};
  Millis after_failed_event{3000};
  Millis last_wait{10000};
  Millis after_terminate{5000};
};

// Returns when the program has ended or was terminated; every wait is bounded.
void EndTunnelProgram(StoppableProcess& process, bool uses_ctrl_c, const StepLog& log,
                      const TunnelStopTimes& times = {});

// Terminates a tunnel program that never carried traffic (its start failed before any route
// went through it): nothing of it needs to wind down, and it is asked nothing.
void EndUnusedTunnelProgram(StoppableProcess& process, const StepLog& log, const TunnelStopTimes& times = {});

}  // namespace quorvel
