/*
 * Ends the tunnel program through StoppableProcess, with the wait limits taken from
 * TunnelStopTimes. EndTunnelProgram looks at the exit code first, then moves from mild requests to
 * a console event, and reaches ForceEnd only when the last wait runs out. EndUnusedTunnelProgram
 * skips those stages and goes straight to Terminate.
 */
#include "plugin/tunnel_stop.h"

#include <string>

namespace quorvel {

namespace {

void LogAlreadyExited(const StepLog& log, uint32_t code) {
  log.Info("Tunnel process already exited with code " + std::to_string(code));
}

void Terminate(StoppableProcess& process, const StepLog& log, const TunnelStopTimes& times) {
  process.Terminate();
  // Termination is only requested above, so this wait confirms it; a failed wait ends in the
  // warning as well.
  if (process.Wait(times.after_terminate) == WaitResult::kExited) {
    log.Info("Tunnel process terminated");
  } else {
    log.Warn("Tunnel process still running after termination request");
  }
}

void ForceEnd(StoppableProcess& process, const StepLog& log, const TunnelStopTimes& times) {
  log.Warn("Tunnel process did not exit after extended wait; terminating");
  Terminate(process, log, times);
}

}  // namespace

void EndUnusedTunnelProgram(StoppableProcess& process, const StepLog& log, const TunnelStopTimes& times) {
  const std::optional<uint32_t> code = process.ExitCode();
  // An empty code means the query failed, so the process may still run and is terminated anyway.
  if (code && *code != kStillActive) {
    LogAlreadyExited(log, *code);
    return;
  }
  log.Info("Terminating the tunnel process, which carried no traffic");
  Terminate(process, log, times);
}

void EndTunnelProgram(StoppableProcess& process, bool uses_ctrl_c, const StepLog& log,
                      const TunnelStopTimes& times) {
  const ConsoleEvent event = uses_ctrl_c ? ConsoleEvent::kCtrlC : ConsoleEvent::kCtrlBreak;
  const std::string signal = ConsoleEventName(event);

  std::optional<uint32_t> code = process.ExitCode();
  if (!code) {
    log.Warn("GetExitCodeProcess failed for tunnel process; sending " + signal + " and waiting");
    const bool raised = process.SendConsoleEvent(event);
    // The second wait runs only when the first saw no exit. By default that allows 7 + 10 seconds
    // after a raised event, or 3 + 10 after a failed one, before ForceEnd.
    if (process.Wait(raised ? times.after_event : times.after_failed_event) != WaitResult::kExited &&
        process.Wait(times.last_wait) != WaitResult::kExited) {
      ForceEnd(process, log, times);
    }
    return;
  }
  if (*code != kStillActive) {
    LogAlreadyExited(log, *code);
    return;
  }

  if (uses_ctrl_c) {
    log.Info("Attempting WM_CLOSE/WM_QUIT shutdown for sing-box tunnel process");
    if (process.RequestGuiClose(times.gui_close)) {
      log.Info("Tunnel process exited after WM_CLOSE/WM_QUIT request");
      // Read again because code still holds kStillActive from the query above. If this query
      // fails, the grace wait below notices the exit instead.
      code = process.ExitCode();
    } else {
      log.Warn("Sing-box tunnel still running after WM_CLOSE/WM_QUIT attempt");
    }
    if (code && *code != kStillActive) {
      LogAlreadyExited(log, *code);
      return;
    }
  }

  log.Info("Waiting for tunnel process to exit gracefully");
  WaitResult result = process.Wait(times.grace);
  if (result == WaitResult::kExited) {
    log.Info("Tunnel process exited gracefully");
    return;
  }
  if (result == WaitResult::kFailed) {
    log.Warn("WaitForSingleObject returned unexpected result for tunnel process");
    return;
  }

  log.Warn("Tunnel process still running after grace period; sending " + signal + " via console");
  const bool raised = process.SendConsoleEvent(event);
  // An event that was not raised gives the program nothing to react to, so the shorter wait
  // applies.
  result = process.Wait(raised ? times.after_event : times.after_failed_event);
  if (result == WaitResult::kExited) {
    log.Info("Tunnel process exited after " + signal + " signal");
    return;
  }
  if (result == WaitResult::kFailed) {
    log.Warn("WaitForSingleObject returned unexpected result for tunnel process");
    return;
  }

  log.Warn("Tunnel process still running after " + signal + "; waiting for natural exit");
  if (process.Wait(times.last_wait) == WaitResult::kExited) {
    log.Info("Tunnel process exited after extended wait");
    return;
  }
  // With the default times a sing-box that ignores everything gets here after up to 5 + 3 + 7 + 10
  // = 25 seconds, and Terminate may wait 5 more.
  ForceEnd(process, log, times);
}

}  // namespace quorvel
