// The child programs and the VPN start, switch and stop sequences of VpnSession.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/win32/wide_text.h"
#include "base/xray_channel_methods.h"
#include "native/constants.h"
#include "plugin/find_executable.h"
#include "plugin/hev_config.h"
#include "plugin/network_routes.h"
#include "plugin/plugin_log.h"
#include "plugin/process_status.h"
#include "plugin/server_switch.h"
#include "plugin/sing_box_config.h"
#include "plugin/start_failure.h"
#include "plugin/tun_settings.h"
#include "plugin/tunnel_client.h"
#include "plugin/tunnel_stop.h"
#include "plugin/vpn_session.h"
#include "plugin/win32/child_launch.h"
#include "plugin/win32/graceful_close.h"
#include "plugin/win32/xray_core.h"
#include "plugin/winsock.h"

namespace quorvel {

namespace {

constexpr Millis kRestartPause{3000};
constexpr Millis kSingBoxRetryPause{1000};
constexpr int kSingBoxAttempts = 3;
// How often the stop cancels the core's output read again while its monitor has not ended: a
// read begun just after a cancel is not cancelled by it.
constexpr DWORD kCancelAgainMs = 20;

std::string Num(uint64_t value) { return std::to_string(value); }

// The log file named to the tunnel program: the runner's own, else one beside the tunnel.
std::string TunnelLogPath(const std::string& tunnel_folder, const char* operation) {
  if (const auto runner = RunnerExecutablePath()) {
    return JoinPath(ParentFolder(*runner), kLogFileName);
  }
  PluginLog().Warn(std::string(operation) +
                   ": GetModuleFileNameA failed, logging near tunnel executable");
  return JoinPath(tunnel_folder, kLogFileName);
}

// Binding to port 0 makes the system choose a free port, which getsockname then reads back. The
// port is not reserved after the return. 0 means that none was found, and
// StartSingBoxTunnelProcess then goes on without an endpoint.
int FindFreeLocalPort() {
  EnsurePluginWinsock();
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (probe == INVALID_SOCKET) return 0;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int port = 0;
  int length = sizeof address;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  // Closed before the return so that the tunnel program can bind the port itself.
  closesocket(probe);
  return port;
}

// The tunnel program as the stop stages drive it.
class TunnelProcess final : public StoppableProcess {
 public:
  TunnelProcess(HANDLE process, uint32_t pid) : process_(process), pid_(pid) {}
  // A running program gives STILL_ACTIVE, which is 259; no value means that the query itself
  // failed.
  std::optional<uint32_t> ExitCode() override {
    DWORD code = STILL_ACTIVE;
    if (!GetExitCodeProcess(process_, &code)) return std::nullopt;
    return code;
  }
  WaitResult Wait(Millis timeout) override {
    const DWORD result = WaitForSingleObject(process_, static_cast<DWORD>(timeout.count()));
    if (result == WAIT_OBJECT_0) return WaitResult::kExited;
    return result == WAIT_TIMEOUT ? WaitResult::kTimeout : WaitResult::kFailed;
  }
  bool RequestGuiClose(Millis timeout) override {
    return RequestGuiCloseForProcess(process_, pid_, static_cast<uint32_t>(timeout.count()));
  }
  bool SendConsoleEvent(ConsoleEvent event) override {
    // The enumeration's values go through unchanged, so they must match the Win32 ones: 0 for
    // CTRL+C and 1 for CTRL+BREAK.
    return SendConsoleCtrlToProcessGroup(pid_, static_cast<uint32_t>(event));
  }
  void Terminate() override { TerminateProcess(process_, 1); }

 private:
  HANDLE process_;  // the session's
  uint32_t pid_;
};
}  // namespace

// The routes the sequences change: a test's, or the system's over the session's bypass state.
class VpnSession::SequenceRoutes {
 public:
  explicit SequenceRoutes(VpnSession& session) {
    if (session.seams_.routes) {
      routes_ = session.seams_.routes;
      return;
    }
    // A sequence under way gives up its waits for the tunnel once the plugin goes.
    owned_ = session.SystemRoutes();
    routes_ = owned_.get();
  }
  VpnRoutes* operator->() { return routes_; }

 private:
  // Empty when the seam supplies the routes; routes_ then points to an object owned elsewhere,
  // which must outlive this one.
  std::unique_ptr<NetworkRoutes> owned_;
  VpnRoutes* routes_ = nullptr;
};

// The core replaced in place during a server switch.
class VpnSession::RestartableCore final : public CoreRestarter {
 public:
  RestartableCore(VpnSession& session, SequenceRoutes& routes, const std::string& config,
                  const PhysicalRouteInfo& physical)
      : session_(session), routes_(routes), config_(config), physical_(physical) {}
  // Has to come before StartCore: it joins the old monitor, and assigning a new thread over one
  // that is still joinable would end the whole program.
  void TearDownCore() override { session_.StopXrayProcess(); }
  void StartCore() override {
    session_.StartXrayProcess(WriteXrayConfig(routes_->ApplyWindowsStreamOverrides(config_, physical_)));
  }
  // kTimeout is the answer of a core that still runs after the wait; kExited means that the new
  // core has already ended.
  WaitResult WaitCore(Millis timeout) override {
    const DWORD result = WaitForSingleObject(session_.xray_process_.get(), static_cast<DWORD>(timeout.count()));
    if (result == WAIT_TIMEOUT) return WaitResult::kTimeout;
    return result == WAIT_OBJECT_0 ? WaitResult::kExited : WaitResult::kFailed;
  }

 private:
  // These refer to the arguments of RunSwitch, which is why the object lives only for the length
  // of that call.
  VpnSession& session_;
  SequenceRoutes& routes_;
  const std::string& config_;
  const PhysicalRouteInfo& physical_;
};

SequenceClock& VpnSession::Clock() { return seams_.clock ? *seams_.clock : SystemSequenceClock(); }

// Takes only handle_mutex_, not sequence_mutex_, so it can answer while a long start or stop is
// under way. The lock keeps the handles from being closed during the query. Flag and handle must
// agree, because a stop clears the flag before the program has ended.
std::string VpnSession::Status() {
  std::lock_guard<std::mutex> lock(handle_mutex_);
  const bool xray_alive = xray_running_.load() && IsProcessStillActive(xray_process_.get());
  const bool tunnel_alive = tunnel_running_.load() && IsProcessStillActive(tunnel_process_.get());
  return XrayStatusText(xray_alive, tunnel_alive);
}

// Runs on its own thread until the tunnel program ends or the stop event is set. Both handles
// belong to the session, so RunStopSequence joins this thread before it closes them.
void VpnSession::MonitorTunnelProcess(HANDLE process, HANDLE stop) {
  const StepLog& log = PluginLog();
  log.Debug("MonitorTunnelProcess thread started");
  const HANDLE ends[] = {process, stop};
  // If both handles are signalled the lower index is returned, so an ended program is seen even
  // during a stop.
  const DWORD woke = WaitForMultipleObjects(2, ends, FALSE, INFINITE);
  if (woke == WAIT_OBJECT_0) {
    // A stop under way cleared the flag first: it ends the program itself.
    if (tunnel_running_.load()) {
      DWORD code = 0;
      GetExitCodeProcess(process, &code);
      log.Warn("MonitorTunnelProcess: tunnel process exited with code " + Num(code));
      tunnel_running_.exchange(false);
    }
  } else if (woke != WAIT_OBJECT_0 + 1) {
    log.Warn("MonitorTunnelProcess: WaitForMultipleObjects failed: " + Num(GetLastError()));
  }
  log.Debug("MonitorTunnelProcess thread exiting");
}

// Takes over a tunnel program that has been launched and starts its monitor. Called once per
// successful launch, after an earlier monitor has been joined.
void VpnSession::RecordTunnel(OwnedHandle process, OwnedHandle thread, uint32_t pid, bool sing_box) {
  {
    std::lock_guard lock(handle_mutex_);
    tunnel_process_ = std::move(process);
    tunnel_thread_handle_ = std::move(thread);
  }
  tunnel_pid_ = pid;
  // Set before the monitor starts. The other way round, a program that ended at once would find
  // the flag clear, go unreported and then be marked as running.
  tunnel_running_.exchange(true);
  tunnel_uses_ctrl_c_.exchange(sing_box);
  PluginLog().Info(std::string(sing_box ? "Sing-box tunnel process started (PID=" : "Tunnel process started (PID=") +
                   Num(pid) + ")");
  // A manual-reset event, so once set it stays set even if the monitor is not waiting yet.
  tunnel_monitor_stop_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!tunnel_monitor_stop_.valid()) {
    PluginLog().Warn("Tunnel monitor not started: CreateEvent failed: " + Num(GetLastError()));
    // The tunnel keeps running without a monitor. Its flag can then outlive the program, which
    // Status and Start cover by also checking the handle.
    return;
  }
  tunnel_monitor_thread_ = std::thread(
      [this, process = tunnel_process_.get(), stop = tunnel_monitor_stop_.get()] { MonitorTunnelProcess(process, stop); });
}

// Stop's body; the caller holds sequence_mutex_.
void VpnSession::RunStopSequence(SequenceRoutes& routes, TunnelEnding ending) {
  const StepLog& log = PluginLog();
  log.Info("StopXray called");
  // Read before the flags are cleared below, since it decides whether there are routes to clean
  // up.
  const bool anything_ran = xray_running_.load() || tunnel_running_.load();
  const bool uses_ctrl_c = tunnel_uses_ctrl_c_.exchange(false);
  // Cleared before anything is ended, so that the tunnel monitor takes the coming exit for a stop
  // and logs no warning.
  xray_running_ = false;
  tunnel_running_ = false;
  tunnel_signature_.clear();
  {
    // One lock spans the removal and the resets, so another holder of state_mutex_ sees the old
    // session's values or the cleared ones, not a mixture.
    std::lock_guard lock(state_mutex_);
    routes->RemoveBypassRoutes();
    physical_gateway_ = 0;
    physical_if_index_ = 0;
    clash_api_port_ = 0;
    clash_api_secret_.clear();
  }
  if (anything_ran) {
    try {
      routes->RemoveRoutes(server_address_);
    } catch (...) {
      // A failure here must not leave the sequence early: both programs still have to be ended and
      // the monitors joined.
      log.Warn("Exception during RemoveRoutes (ignored)");
    }
  } else {
    log.Debug("StopXray: nothing was running; skipping route cleanup");
  }

  StopXrayProcess();

  if (!tunnel_process_.get()) {
    log.Debug("No tunnel process handle to close");
  } else {
    // Borrows the handle, so tunnel_process_ may be reset only after the ending stages below.
    TunnelProcess tunnel(tunnel_process_.get(), tunnel_pid_);
    // kUnused comes from StartChildrenAndRoutes, when a start is given up before the tunnel has
    // carried the session's traffic.
    if (ending == TunnelEnding::kUnused) {
      EndUnusedTunnelProgram(tunnel, log, seams_.tunnel_stop_times);
    } else {
      EndTunnelProgram(tunnel, uses_ctrl_c, log, seams_.tunnel_stop_times);
    }
  }
  // The monitor waits on the handle: end and join it before the close.
  if (tunnel_monitor_thread_.joinable()) {
    log.Debug("Joining tunnel monitor thread");
    // Wakes the monitor even if the program has outlived the ending stages; the join could
    // otherwise wait without end.
    SetEvent(tunnel_monitor_stop_.get());
    tunnel_monitor_thread_.join();
    log.Debug("Tunnel monitor thread joined");
  }
  tunnel_monitor_stop_.reset();
  if (tunnel_process_.get()) {
    {
      // Status reads these handles under the same lock, so they cannot be closed in the middle of
      // its query.
      std::lock_guard lock(handle_mutex_);
      tunnel_process_.reset();
      tunnel_thread_handle_.reset();
    }
    log.Info("Tunnel process handles closed");
  }
  log.Info("StopXray finished");
}

bool VpnSession::RunSwitch(SequenceRoutes& routes, const std::string& config, const PhysicalRouteInfo& physical) {
  RestartableCore core(*this, routes, config, physical);
  return RunServerSwitch(core, PluginLog(), seams_.switch_liveness_wait);
}

// Either swaps the core under a running tunnel or does a full start: stop what is left, pause,
// read the network, then launch and route. sequence_mutex_ is held throughout, so a Stop or a
// second Start waits for the end. Some failures leave as StartFailure with a code for the caller.
void VpnSession::Start(const std::string& config, const std::string& client) {
  std::lock_guard sequence(sequence_mutex_);
  const StepLog& log = PluginLog();
  SequenceRoutes routes(*this);

  if (xray_running_.load()) {
    std::lock_guard lock(handle_mutex_);
    if (!IsProcessStillActive(xray_process_.get())) {
      log.Warn("StartXray: stale xray_running_ flag detected; resetting");
      // Only the flag is reset here. Handles and a finished but unjoined monitor may remain; the
      // joinable test further down leads them to the stop sequence.
      xray_running_ = false;
    }
  }
  if (tunnel_running_.load()) {
    std::lock_guard lock(handle_mutex_);
    if (!IsProcessStillActive(tunnel_process_.get())) {
      log.Warn("StartXray: stale tunnel_running_ flag detected; resetting");
      tunnel_running_ = false;
    }
  }

  const TunnelClientChoice choice = ChooseTunnelClient(client);
  log.Info(std::string("StartXray using client: ") + choice.name());
  const TunSettings settings = LoadTunSettings();
  // Built from the client and the tunnel settings, not from the server, so a change of server
  // alone gives the same signature.
  const std::string signature = BuildTunnelSignature(choice.lowered, settings);
  const std::string server = routes->ExtractServerAddress(config);

  if (KeepsTunnel(tunnel_running_.load(), tunnel_signature_, signature)) {
    const PhysicalRouteInfo physical = routes->ReadPhysicalNetwork().route;
    // Only the core is replaced on this path. If that fails, control falls through to the full
    // restart, which also clears up what the failed switch left.
    if (RunSwitch(routes, config, physical)) {
      // A later stop removes the routes of server_address_, so it has to name the new server from
      // here on.
      server_address_ = server;
      routes->RefreshBypassRoutes(physical);
      return;
    }
    log.Warn("StartXray: server switch failed; falling back to full restart");
  }

  // The threads count as well as the flags: after both programs have ended by themselves the flags
  // are false, yet their monitors still need a join before new threads can be assigned.
  if (xray_running_.load() || tunnel_running_.load() || xray_monitor_thread_.joinable() ||
      tunnel_monitor_thread_.joinable()) {
    log.Info(std::string("StartXray: existing instance detected (xray_running_=") +
             (xray_running_.load() ? "1" : "0") + ", tunnel_running_=" +
             (tunnel_running_.load() ? "1" : "0") + "), stopping before restart");
    RunStopSequence(routes);
    log.Info("StartXray: sleeping 3000 ms before restart to allow interface cleanup");
    Clock().SleepFor(kRestartPause);
  }

  // Looked at after the stop above, which takes the tunnel's interface and routes away.
  const PhysicalNetwork network = routes->ReadPhysicalNetwork();
  if (!network.present) {
    throw StartFailure(xray_start_error::kNoNetwork, "No network to connect through");
  }
  StartChildrenAndRoutes(routes, config, choice.sing_box, settings, server, network.route);
  // Recorded last, so a start that throws does not leave the new signature behind.
  tunnel_signature_ = signature;
}

void VpnSession::StartChildrenAndRoutes(SequenceRoutes& routes, const std::string& config, bool sing_box,
                                        const TunSettings& settings, const std::string& server,
                                        const PhysicalRouteInfo& physical) {
  const StepLog& log = PluginLog();
  // Set before any route is added, because the stop sequence of a failed start removes routes by
  // this address.
  server_address_ = server;
  const auto core_launched = std::chrono::steady_clock::now();
  try {
    StartXrayProcess(WriteXrayConfig(routes->ApplyWindowsStreamOverrides(config, physical)));
  } catch (const ExecutableNotFound& missing) {
    throw StartFailure(xray_start_error::kCoreNotFound, missing.what());
  }
  // A core that ended while the tunnel program started refused its document.
  const auto core_ended = [&](Millis wait) {
    // A wait of 0 only looks at the state of the handle and returns at once.
    return WaitForSingleObject(xray_process_.get(), static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0;
  };
  const auto refused = [&] {
    DWORD code = 0;
    // Read before RunStopSequence, which closes the handle.
    GetExitCodeProcess(xray_process_.get(), &code);
    log.Error("StartXray: the Xray core ended at once with code " + Num(code) + "; stopping what was started");
    RunStopSequence(routes, TunnelEnding::kUnused);
    return StartFailure(xray_start_error::kCoreRefusedConfig,
                        "Xray core exited right after start with code " + Num(code));
  };
  try {
    if (sing_box) {
      StartSingBoxTunnelProcess(settings);
    } else {
      StartHevSocksTunnelProcess(settings);
    }
  } catch (const std::exception& failure) {
    // The tunnel program may have failed only because the core was gone, so the core is checked
    // first and its exit is reported as the cause.
    if (core_ended(Millis(0))) throw refused();
    throw StartFailure(xray_start_error::kTunnelFailed, failure.what());
  }
  // The time spent on the tunnel program counts towards the settling time. With a core_settle of
  // 1000 ms, a tunnel start that took 700 ms leaves 300 ms to wait, and one that took 1500 ms
  // leaves a mere look.
  const auto settled = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - core_launched);
  // The lower bound matters: -500 cast to a DWORD would be a wait of 4294966796 ms.
  if (core_ended(std::max(Millis(0), seams_.core_settle - settled))) throw refused();

  bool routed = false;
  try {
    routed = routes->AddRoutes(server, physical);
  } catch (const std::exception& error) {
    // An exception is only logged here; routed stays false and the block below handles both kinds
    // of failure.
    log.Error(std::string("Failed to add routes: ") + error.what());
  }
  if (!routed) {
    // Without the default route the machine's traffic would pass the tunnel by.
    log.Error("StartXray: no default route through the tunnel; stopping what was started");
    RunStopSequence(routes, TunnelEnding::kUnused);
    throw StartFailure(xray_start_error::kTunnelFailed, "Failed to route traffic through the tunnel");
  }
}

void VpnSession::Stop() {
  // Waits for a Start under way to finish, then stops what it has started.
  std::lock_guard sequence(sequence_mutex_);
  SequenceRoutes routes(*this);
  RunStopSequence(routes);
}

bool VpnSession::TestConfig(const std::string& config) {
  PluginLog().Info("TestConfig invoked");
  SequenceRoutes routes(*this);
  // Applies the same overrides as a real start, so the test sees the document in the form the core
  // would get. No sequence lock is taken, so a test can run beside a live session.
  return RunXrayConfigTest(routes->ApplyWindowsStreamOverrides(config, routes->ReadPhysicalNetwork().route),
                           static_cast<uint32_t>(seams_.config_test_timeout.count()));
}

// Launches the core, stores its handles and pipe ends and starts the thread that reads its output.
// Expects StopXrayProcess to have joined the previous monitor.
void VpnSession::StartXrayProcess(const std::string& config_path) {
  XrayCoreLaunch core = LaunchXrayCore(config_path);
  {
    std::lock_guard lock(handle_mutex_);
    xray_process_ = std::move(core.process.process);
    xray_thread_handle_ = std::move(core.process.thread);
  }
  xray_pid_ = core.process.id;
  stdout_read_ = std::move(core.output.read);
  stdout_write_ = std::move(core.output.write);
  // Set before the thread starts, since the monitor is handed this flag.
  xray_running_ = true;
  PluginLog().Info("Xray process started (PID=" + Num(xray_pid_) + ")");
  // The thread signals this event as its last act. StopXrayProcess can wait on it with a time
  // limit, which a thread join does not offer.
  xray_monitor_ended_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!xray_monitor_ended_.valid()) {
    PluginLog().Warn("Xray monitor not started: CreateEvent failed: " + Num(GetLastError()));
    return;
  }
  xray_monitor_thread_ = std::thread([this, ended = xray_monitor_ended_.get()] {
    MonitorXrayProcess();
    SetEvent(ended);
  });
}

void VpnSession::MonitorXrayProcess() {
  MonitorXrayOutput(stdout_read_.get(), xray_running_, xray_process_.get(), PluginLog());
}

// Works in a fixed order: clear the flag, cancel the pending read, end the process, close the
// write end, join the monitor, and only then close the handles that the monitor uses. Each step
// checks what exists, so the call also works when no core was started.
void VpnSession::StopXrayProcess() {
  const StepLog& log = PluginLog();
  // Cleared before the cancel, so that a monitor woken by it finds that it has to stop.
  xray_running_ = false;
  // Unlike CancelIo, this also cancels reads that another thread began, here the monitor's.
  if (stdout_read_.get()) CancelIoEx(stdout_read_.get(), nullptr);
  if (xray_process_.get()) {
    if (IsProcessStillActive(xray_process_.get())) {
      log.Info("Terminating Xray process");
      TerminateProcess(xray_process_.get(), 0);
      WaitForSingleObject(xray_process_.get(), kXrayTerminateWaitMs);
    }
  } else {
    log.Debug("No Xray process handle to close");
  }
  // While the session held its own write end, the pipe could not report its end to the reader.
  stdout_write_.reset();
  // The monitor queries the process handle after its loop: join it before the close. A read it
  // began just after the cancel above would wait for as long as any copy of the pipe's write end
  // lives: cancel until the monitor has seen that it must stop.
  if (xray_monitor_thread_.joinable()) {
    // Waits up to 20 ms a round and cancels again after each timeout. Any other result, the event
    // or a failed wait, ends the loop and leads to the join.
    while (WaitForSingleObject(xray_monitor_ended_.get(), kCancelAgainMs) == WAIT_TIMEOUT) {
      if (stdout_read_.get()) CancelIoEx(stdout_read_.get(), nullptr);
    }
    log.Debug("Joining Xray monitor thread");
    xray_monitor_thread_.join();
    log.Debug("Xray monitor thread joined");
  }
  if (xray_process_.get()) {
    {
      std::lock_guard lock(handle_mutex_);
      xray_process_.reset();
      xray_thread_handle_.reset();
    }
    log.Info("Xray process handles closed");
  }
  xray_monitor_ended_.reset();
  // The monitor reads from this handle, so it is closed only after the join.
  stdout_read_.reset();
}

// Writes the configuration beside the executable, then launches the program in up to three
// attempts. It returns only when an attempt has outlived the settling wait and been recorded;
// otherwise it throws.
void VpnSession::StartSingBoxTunnelProcess(const TunSettings& settings) {
  const StepLog& log = PluginLog();
  log.Info("StartSingBoxTunnelProcess invoked");
  const std::string exe = FindExecutable(kSingBoxExecutable);
  const std::string folder = ParentFolder(exe);
  const std::string config_path = JoinPath(folder, kSingBoxConfigFileName);
  const std::string log_path = TunnelLogPath(folder, "StartSingBoxTunnelProcess");

  std::optional<ClashApiEndpoint> clash_api;
  if (settings.selectiveRouting) {
    // Port 0 converts to false: with no free port the tunnel starts without the Clash API instead
    // of failing.
    if (const int port = FindFreeLocalPort()) {
      // The stored copies are for use after this call, and RunStopSequence clears them under the
      // same lock; the local endpoint goes into the document.
      std::lock_guard lock(state_mutex_);
      clash_api_port_ = port;
      clash_api_secret_ = RandomHexString(32);
      clash_api = ClashApiEndpoint{port, clash_api_secret_};
    }
  }
  // The log path comes from an ANSI call, so it is converted before it goes into the document.
  const std::string document =
      SerializeSingBoxConfig(BuildSingBoxConfig(settings, Utf8FromAnsi(log_path), clash_api));
  if (!WriteChildConfigFile(config_path, document, true)) {
    log.Error("Failed to open sing-box tunnel config for writing: " + config_path);
    throw std::runtime_error("Failed to write sing-box tunnel config");
  }

  ChildLaunch launch;
  launch.command_line = Quoted(exe) + " run -c " + Quoted(config_path);
  launch.folder = folder;
  // Either console flag gives the program a console apart from the runner's, so a CTRL+C raised
  // there does not reach the console the runner was started from.
  launch.flags = (seams_.sing_box_new_console ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW) |
                 CREATE_NEW_PROCESS_GROUP;
  launch.hide_window = true;
  launch.job_warning = "Failed to assign sing-box tunnel process to job. Error=";
  // The last attempt throws on failure, so the pause at the end of the loop comes after attempts 1
  // and 2 only.
  for (int attempt = 1; attempt <= kSingBoxAttempts; ++attempt) {
    log.Info("Starting sing-box tunnel via CreateProcess (attempt " + Num(attempt) + "/" +
             Num(kSingBoxAttempts) + "): " + launch.command_line);
    DWORD error = 0;
    auto child = LaunchChild(launch, &error);
    if (!child) {
      log.Error("Failed to start sing-box tunnel (attempt " + Num(attempt) +
                "). CreateProcessA error: " + Num(error));
      if (attempt == kSingBoxAttempts) throw std::runtime_error("Failed to start sing-box tunnel process");
    } else {
      // An exit within the settling time makes the attempt a failure. Until RecordTunnel the
      // session knows nothing of the program, so a failed attempt leaves no flag or monitor
      // behind.
      if (WaitForSingleObject(child->process.get(), static_cast<DWORD>(seams_.sing_box_settle.count())) != WAIT_OBJECT_0) {
        RecordTunnel(std::move(child->process), std::move(child->thread), child->id, true);
        return;
      }
      DWORD code = 0;
      GetExitCodeProcess(child->process.get(), &code);
      log.Error("Sing-box tunnel process exited immediately with code " + Num(code) +
                " on attempt " + Num(attempt));
      // Closes the handles of the ended program before the next attempt.
      child.reset();
      if (attempt == kSingBoxAttempts) throw std::runtime_error("Sing-box tunnel process exited immediately");
    }
    Clock().SleepFor(kSingBoxRetryPause);
  }
}

// Makes a single attempt and has no settling wait of its own; a program that ends early is noticed
// by the monitor that RecordTunnel starts.
void VpnSession::StartHevSocksTunnelProcess(const TunSettings& settings) {
  const StepLog& log = PluginLog();
  log.Info("StartHevSocksTunnelProcess invoked");
  const std::string exe = FindExecutable(kHevTunnelExecutable);
  const std::string folder = ParentFolder(exe);
  const std::string config_path = JoinPath(folder, kHevConfigFileName);
  const std::string log_path = TunnelLogPath(folder, "StartHevSocksTunnelProcess");
  // Starting on a stale or missing file would run the tunnel on settings nobody chose.
  if (!WriteChildConfigFile(config_path, BuildHevConfig(Utf8FromAnsi(log_path), settings.mtu), false)) {
    log.Error("Failed to open tunnel config for writing: " + config_path);
    throw std::runtime_error("Failed to write tunnel config");
  }

  ChildLaunch launch;
  // Both paths are quoted, since a folder name with a space would otherwise be split into two
  // arguments.
  launch.command_line = Quoted(exe) + " " + Quoted(config_path);
  launch.folder = folder;
  // A group of its own, so that CTRL+BREAK can be aimed at it alone.
  launch.flags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
  launch.hide_window = true;
  launch.job_warning = "Failed to assign tunnel process to job. Error=";
  log.Info("Starting tunnel via CreateProcess: " + launch.command_line);
  DWORD error = 0;
  auto child = LaunchChild(launch, &error);
  if (!child) {
    log.Error("Failed to start tunnel process. CreateProcessA error: " + Num(error));
    throw std::runtime_error("Failed to start tunnel process");
  }
  // The final false is stored as tunnel_uses_ctrl_c_, which the stop sequence passes on when it
  // ends the program.
  RecordTunnel(std::move(child->process), std::move(child->thread), child->id, false);
}

}  // namespace quorvel
