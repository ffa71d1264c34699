// The child programs and the VPN start, switch and stop sequences of XrayClientPlugin.
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base/win32/wide_text.h"
#include "native/constants.h"
#include "plugin/find_executable.h"
#include "plugin/hev_config.h"
#include "plugin/network_routes.h"
#include "plugin/plugin_log.h"
#include "plugin/server_switch.h"
#include "plugin/sing_box_config.h"
#include "plugin/tun_settings.h"
#include "plugin/tunnel_client.h"
#include "plugin/tunnel_stop.h"
#include "plugin/win32/child_launch.h"
#include "plugin/win32/graceful_close.h"
#include "plugin/win32/xray_core.h"
#include "plugin/winsock.h"
#include "plugin/xray_client_plugin.h"

namespace quorvel {

namespace {

constexpr Millis kRestartPause{3000};
constexpr Millis kSingBoxRetryPause{1000};
constexpr int kSingBoxAttempts = 3;
constexpr Millis kTunnelPollInterval{500};

HANDLE H(void* handle) { return static_cast<HANDLE>(handle); }

std::string Num(uint64_t value) { return std::to_string(value); }

// The routes the sequences change: a test's, or the system's over the plugin's bypass state.
class SequenceRoutes {
 public:
  // With a test's routes set, owned_ stays empty and routes_ only borrows them. Otherwise this
  // object owns a system implementation whose callback holds the plugin by reference, so it must
  // not outlive the plugin. Each sequence builds its own; what has to last between sequences stays
  // in the plugin.
  explicit SequenceRoutes(XrayClientPlugin& plugin) {
    if (plugin.vpn_seams_.routes) {
      routes_ = plugin.vpn_seams_.routes;
      return;
    }
    // A sequence under way gives up its waits for the tunnel once the plugin goes.
    owned_ = MakeSystemNetworkRoutes(
        BypassStateRef{plugin.state_mutex_, plugin.bypass_routes_, plugin.physical_gateway_,
                       plugin.physical_if_index_},
        [&plugin] { return plugin.ShuttingDown(); });
    routes_ = owned_.get();
  }
  VpnRoutes* operator->() { return routes_; }

 private:
  std::unique_ptr<NetworkRoutes> owned_;
  VpnRoutes* routes_ = nullptr;
};

// A clock set in vpn_seams_ replaces the system's for the restart and retry pauses.
SequenceClock& Clock(XrayClientPlugin& plugin) {
  return plugin.vpn_seams_.clock ? *plugin.vpn_seams_.clock : SystemSequenceClock();
}

// ANSI path text (the runner's code page) as UTF-8 for the tunnel documents.
std::string AnsiToUtf8(const std::string& text) {
  if (text.empty()) return {};
  // This first call only measures. The size is passed explicitly, so the count holds no terminator
  // and the wide string gets exactly that length. If measuring fails, the text is returned
  // unconverted rather than lost.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return text;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return Utf8FromUtf16(wide.c_str());
}

// The log file named to the tunnel program: the runner's own, else one beside the tunnel.
std::string TunnelLogPath(const std::string& tunnel_folder, const char* operation) {
  if (const auto runner = RunnerExecutablePath()) {
    return JoinPath(ParentFolder(*runner), kLogFileName);
  }
  PluginLog().Warn(std::string(operation) +
                   ": GetModuleFileNameA failed, logging near tunnel executable");
  return JoinPath(tunnel_folder, kLogFileName);
}

// Binds a throwaway socket to the loopback address with port 0, which makes the system pick a free
// port, and reads the pick back with getsockname. The socket is closed before the return, so the
// number is a hint and not a reservation. Returns 0 if any step fails.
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
    // The port is stored in network byte order: 8080 is 0x1F90, which a little-endian read without
    // ntohs would turn into 0x901F, or 36895.
    port = ntohs(address.sin_port);
  }
  closesocket(probe);
  return port;
}

// A null handle and a failed query both give false, so StartXray treats either as a process that
// is gone.
bool StillActive(HANDLE process) {
  DWORD code = STILL_ACTIVE;
  return process && GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
}

void RecordTunnel(XrayClientPlugin& plugin, const PROCESS_INFORMATION& info, bool sing_box);

// Runs on tunnel_monitor_thread_ and polls instead of blocking on the process, so a stop that
// clears tunnel_running_ is noticed after about one 500 ms interval at the latest. It only reads
// the handle: closing it belongs to RunStopSequence, which joins this thread first.
void MonitorTunnelProcess(XrayClientPlugin* plugin) {
  const StepLog& log = PluginLog();
  log.Debug("MonitorTunnelProcess thread started");
  while (plugin->tunnel_running_.load()) {
    HANDLE process = H(plugin->tunnel_process_);
    if (!process) {
      log.Debug("MonitorTunnelProcess: no tunnel process handle, exiting");
      break;
    }
    DWORD code = STILL_ACTIVE;
    if (!GetExitCodeProcess(process, &code)) {
      log.Warn("MonitorTunnelProcess: GetExitCodeProcess failed: " + Num(GetLastError()));
      break;
    }
    if (code == STILL_ACTIVE) {
      std::this_thread::sleep_until(std::chrono::steady_clock::now() + kTunnelPollInterval);
      continue;
    }
    log.Warn("MonitorTunnelProcess: tunnel process exited with code " + Num(code));
    // Only the flag changes when the tunnel ends by itself. The handles stay open until the stop
    // sequence closes them.
    plugin->tunnel_running_.exchange(false);
    break;
  }
  log.Debug("MonitorTunnelProcess thread exiting");
}

// Takes over both handles of a started tunnel; from here on RunStopSequence closes them. The
// thread is created last because the monitor leaves at once if it finds the flag unset or the
// handle null. An earlier monitor must have been joined by now, since assigning to a joinable
// std::thread terminates the program.
void RecordTunnel(XrayClientPlugin& plugin, const PROCESS_INFORMATION& info, bool sing_box) {
  {
    std::lock_guard lock(plugin.handle_mutex_);
    plugin.tunnel_process_ = info.hProcess;
    plugin.tunnel_thread_handle_ = info.hThread;
  }
  plugin.tunnel_pid_ = info.dwProcessId;
  plugin.tunnel_running_.exchange(true);
  // Remembers which kind of tunnel runs, because the stop has no other record of it and hands this
  // to EndTunnelProgram.
  plugin.tunnel_uses_ctrl_c_.exchange(sing_box);
  PluginLog().Info(std::string(sing_box ? "Sing-box tunnel process started (PID="
                                        : "Tunnel process started (PID=") +
                   Num(info.dwProcessId) + ")");
  plugin.tunnel_monitor_thread_ = std::thread(MonitorTunnelProcess, &plugin);
}

// The tunnel program as the stop stages drive it.
class TunnelProcess final : public StoppableProcess {
 public:
  // The handles are borrowed: nothing here closes them, and they must stay open for as long as
  // this object is used.
  TunnelProcess(HANDLE process, HANDLE thread, uint32_t pid) {
    info_.hProcess = process;
    info_.hThread = thread;
    info_.dwProcessId = pid;
  }
  std::optional<uint32_t> ExitCode() override {
    DWORD code = STILL_ACTIVE;
    // An empty result means that the query failed. A process that still runs gives a value,
    // STILL_ACTIVE, so callers must tell the two apart.
    if (!GetExitCodeProcess(info_.hProcess, &code)) return std::nullopt;
    return code;
  }
  WaitResult Wait(Millis timeout) override {
    // Any result other than exit or timeout, such as WAIT_FAILED, is reported as a failure, so it
    // can't be mistaken for an ended process.
    const DWORD result = WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count()));
    if (result == WAIT_OBJECT_0) return WaitResult::kExited;
    return result == WAIT_TIMEOUT ? WaitResult::kTimeout : WaitResult::kFailed;
  }
  bool RequestGuiClose(Millis timeout) override {
    return RequestGuiCloseForProcess(info_, static_cast<uint32_t>(timeout.count()));
  }
  bool SendConsoleEvent(ConsoleEvent event) override {
    // The process id serves as the group id because both tunnel programs are launched with
    // CREATE_NEW_PROCESS_GROUP. Without that flag the id would name no group.
    return SendConsoleCtrlToProcessGroup(info_.dwProcessId, static_cast<uint32_t>(event));
  }
  // TerminateProcess returns before the process is really gone, so whoever needs it gone has to
  // call Wait afterwards.
  void Terminate() override { TerminateProcess(info_.hProcess, 1); }

 private:
  PROCESS_INFORMATION info_ = {};
};

// The core replaced in place during a server switch.
class PluginCore final : public CoreRestarter {
 public:
  // Keeps references only, the config text included, so it must not outlive the call that created
  // it.
  PluginCore(XrayClientPlugin& plugin, SequenceRoutes& routes, const std::string& config)
      : plugin_(plugin), routes_(routes), config_(config) {}
  void TearDownCore() override { plugin_.StopXrayProcess(); }
  void StartCore() override {
    plugin_.StartXrayProcess(WriteXrayConfig(routes_->ApplyWindowsStreamOverrides(config_)));
  }
  WaitResult WaitCore(Millis timeout) override {
    // kExited means that the core has already ended, kTimeout that it was still running when the
    // wait ran out.
    const DWORD result =
        WaitForSingleObject(H(plugin_.xray_process_), static_cast<DWORD>(timeout.count()));
    if (result == WAIT_TIMEOUT) return WaitResult::kTimeout;
    return result == WAIT_OBJECT_0 ? WaitResult::kExited : WaitResult::kFailed;
  }

 private:
  XrayClientPlugin& plugin_;
  SequenceRoutes& routes_;
  const std::string& config_;
};

// StopXray's body; the caller holds sequence_mutex_.
void RunStopSequence(XrayClientPlugin& plugin, SequenceRoutes& routes) {
  const StepLog& log = PluginLog();
  log.Info("StopXray called");
  // Must be read before the flags are cleared below, or it would be false every time. It decides
  // only about RemoveRoutes; the bypass routes are removed either way.
  const bool anything_ran = plugin.xray_running_.load() || plugin.tunnel_running_.load();
  const bool uses_ctrl_c = plugin.tunnel_uses_ctrl_c_.exchange(false);
  plugin.xray_running_ = false;
  // The tunnel monitor loops on this flag. Once it is cleared, the join further down no longer
  // depends on the tunnel program having ended.
  plugin.tunnel_running_ = false;
  plugin.tunnel_signature_.clear();
  {
    std::lock_guard lock(plugin.state_mutex_);
    // Runs while the gateway and interface index still hold their values; they are zeroed only
    // afterwards.
    routes->RemoveBypassRoutes();
    plugin.physical_gateway_ = 0;
    plugin.physical_if_index_ = 0;
    plugin.clash_api_port_ = 0;
    plugin.clash_api_secret_.clear();
  }
  if (anything_ran) {
    // Route cleanup is best effort: an exception that escaped here would leave the core and the
    // tunnel running.
    try {
      routes->RemoveRoutes(plugin.server_address_);
    } catch (...) {
      log.Warn("Exception during RemoveRoutes (ignored)");
    }
  } else {
    log.Debug("StopXray: nothing was running; skipping route cleanup");
  }

  plugin.StopXrayProcess();

  if (!plugin.tunnel_process_) {
    log.Debug("No tunnel process handle to close");
  } else {
    TunnelProcess tunnel(H(plugin.tunnel_process_), H(plugin.tunnel_thread_handle_), plugin.tunnel_pid_);
    EndTunnelProgram(tunnel, uses_ctrl_c, log, plugin.vpn_seams_.tunnel_stop_times);
  }
  // The monitor polls the handle until it sees the cleared flag: join it before the close.
  if (plugin.tunnel_monitor_thread_.joinable()) {
    log.Debug("Joining tunnel monitor thread");
    plugin.tunnel_monitor_thread_.join();
    log.Debug("Tunnel monitor thread joined");
  }
  if (plugin.tunnel_process_) {
    {
      // The lock covers both the closing and the clearing, so code that reads the handles under
      // handle_mutex_ finds either open handles or null.
      std::lock_guard lock(plugin.handle_mutex_);
      CloseHandle(H(plugin.tunnel_process_));
      if (plugin.tunnel_thread_handle_) CloseHandle(H(plugin.tunnel_thread_handle_));
      plugin.tunnel_process_ = nullptr;
      plugin.tunnel_thread_handle_ = nullptr;
    }
    log.Info("Tunnel process handles closed");
  }
  log.Info("StopXray finished");
}

// Replaces only the core. The tunnel program keeps running, and updating server_address_ and the
// bypass routes is left to the caller, as StartXray does.
bool RunSwitch(XrayClientPlugin& plugin, SequenceRoutes& routes, const std::string& config) {
  PluginCore core(plugin, routes, config);
  return RunServerSwitch(core, PluginLog(), plugin.vpn_seams_.switch_liveness_wait);
}

}  // namespace

// Holds sequence_mutex_ from start to end, so it can't interleave with StopXray. It first corrects
// stale flags, then tries to replace only the core under a tunnel that may stay. Failing that, it
// stops what is left, pauses, and starts the core, the tunnel and the routes in that order.
// Failure to add the routes undoes the start and throws.
void XrayClientPlugin::StartXray(const std::string& config, const std::string&,
                                 const std::string& client) {
  std::lock_guard sequence(sequence_mutex_);
  const StepLog& log = PluginLog();
  SequenceRoutes routes(*this);

  if (xray_running_.load()) {
    std::lock_guard lock(handle_mutex_);
    // The flag can outlast the process if the core died and its monitor hasn't yet noticed. Only
    // the flag is corrected here; the handles and the monitor thread are left for the stop
    // sequence.
    if (!StillActive(H(xray_process_))) {
      log.Warn("StartXray: stale xray_running_ flag detected; resetting");
      xray_running_ = false;
    }
  }
  if (tunnel_running_.load()) {
    std::lock_guard lock(handle_mutex_);
    // The monitor may need up to 500 ms to notice an exit. Asking the process directly keeps a
    // dead tunnel from being offered to KeepsTunnel as a running one.
    if (!StillActive(H(tunnel_process_))) {
      log.Warn("StartXray: stale tunnel_running_ flag detected; resetting");
      tunnel_running_ = false;
    }
  }

  const TunnelClientChoice choice = ChooseTunnelClient(client);
  log.Info(std::string("StartXray using client: ") + choice.name());
  // Built from the client choice and the current TUN settings. KeepsTunnel gets it together with
  // the signature stored at the last full start to decide whether the running tunnel can stay.
  const std::string signature = BuildTunnelSignature(choice.lowered, LoadTunSettings());
  const std::string server = routes->ExtractServerAddress(config);

  if (KeepsTunnel(tunnel_running_.load(), tunnel_signature_, signature)) {
    if (RunSwitch(*this, routes, config)) {
      // The stop sequence later passes this address to RemoveRoutes, so it has to follow the
      // switch.
      server_address_ = server;
      routes->RefreshBypassRoutes();
      return;
    }
    log.Warn("StartXray: server switch failed; falling back to full restart");
  }

  // The flags alone aren't enough: a monitor whose process has ended clears its flag but stays
  // joinable. Starting over it would assign to a joinable std::thread and terminate the program,
  // and the old handles would never be closed.
  if (xray_running_.load() || tunnel_running_.load() || xray_monitor_thread_.joinable() ||
      tunnel_monitor_thread_.joinable()) {
    log.Info(std::string("StartXray: existing instance detected (xray_running_=") +
             (xray_running_.load() ? "1" : "0") + ", tunnel_running_=" +
             (tunnel_running_.load() ? "1" : "0") + "), stopping before restart");
    // Called directly and not through StopXray, which would try to lock sequence_mutex_ again on
    // the thread that already holds it.
    RunStopSequence(*this, routes);
    log.Info("StartXray: sleeping 3000 ms before restart to allow interface cleanup");
    Clock(*this).SleepFor(kRestartPause);
  }

  StartXrayProcess(WriteXrayConfig(routes->ApplyWindowsStreamOverrides(config)));
  if (choice.sing_box) {
    StartSingBoxTunnelProcess();
  } else {
    StartHevSocksTunnelProcess();
  }
  tunnel_signature_ = signature;
  // Set before AddRoutes so that, if adding the routes fails, the stop sequence below removes
  // routes for this server and not for the previous one.
  server_address_ = server;

  // Stays false both when AddRoutes returns false and when it throws a standard exception, so the
  // two failures share one cleanup path.
  bool routed = false;
  try {
    routed = routes->AddRoutes(server);
  } catch (const std::exception& error) {
    log.Error(std::string("Failed to add routes: ") + error.what());
  }
  if (!routed) {
    // Without the default route the machine's traffic would pass the tunnel by.
    log.Error("StartXray: no default route through the tunnel; stopping what was started");
    RunStopSequence(*this, routes);
    throw std::runtime_error("Failed to route traffic through the tunnel");
  }
}

bool XrayClientPlugin::SwitchServer(const std::string& config) {
  SequenceRoutes routes(*this);
  return RunSwitch(*this, routes, config);
}

void XrayClientPlugin::StopXray() {
  std::lock_guard sequence(sequence_mutex_);
  SequenceRoutes routes(*this);
  RunStopSequence(*this, routes);
}

// Applies the same stream overrides as a real start, so the test sees the config that would be
// run. It doesn't take sequence_mutex_ and so doesn't wait for a start or stop in progress.
bool XrayClientPlugin::TestConfig(const std::string& config) {
  PluginLog().Info("TestConfig invoked");
  SequenceRoutes routes(*this);
  return RunXrayConfigTest(routes->ApplyWindowsStreamOverrides(config),
                           static_cast<uint32_t>(vpn_seams_.config_test_timeout.count()));
}

// The process handles and both pipe ends belong to the plugin from here until StopXrayProcess
// closes them. They are stored before the monitor thread is created because the monitor reads
// them. The previous monitor must already be joined.
void XrayClientPlugin::StartXrayProcess(const std::string& config_path) {
  const XrayCoreLaunch core = LaunchXrayCore(config_path);
  {
    std::lock_guard lock(handle_mutex_);
    xray_process_ = core.info.hProcess;
    xray_thread_handle_ = core.info.hThread;
  }
  xray_pid_ = core.info.dwProcessId;
  stdout_read_ = core.stdout_read;
  stdout_write_ = core.stdout_write;
  xray_running_ = true;
  PluginLog().Info("Xray process started (PID=" + Num(xray_pid_) + ")");
  // Must be reset before the thread starts. Done afterwards, it could overwrite the true set by a
  // monitor that had already finished, and the loop in StopXrayProcess would never end.
  xray_monitor_ended_ = false;
  xray_monitor_thread_ = std::thread([this] { MonitorXrayProcess(); });
}

void XrayClientPlugin::MonitorXrayProcess() {
  MonitorXrayOutput(H(stdout_read_), xray_running_, H(xray_process_), PluginLog());
  // Set as the last step, when the monitor is done with the pipe and the process handle;
  // StopXrayProcess keeps cancelling reads until it sees this.
  xray_monitor_ended_ = true;
}

// Serves both the full stop and a server switch, and may be called when nothing runs, since each
// handle is tested before use and nulled after closing. The order matters: end the process, close
// the write end, join the monitor, and only then close the process handles and the read end, which
// the monitor uses.
void XrayClientPlugin::StopXrayProcess() {
  const StepLog& log = PluginLog();
  xray_running_ = false;
  // The null argument selects all pending requests on the handle, whichever thread issued them, so
  // it reaches a read in which the monitor is blocked.
  if (stdout_read_) CancelIoEx(H(stdout_read_), nullptr);
  if (xray_process_) {
    DWORD code = STILL_ACTIVE;
    if (GetExitCodeProcess(H(xray_process_), &code) && code == STILL_ACTIVE) {
      log.Info("Terminating Xray process");
      TerminateProcess(H(xray_process_), 0);
      // Termination is asynchronous, so this gives the core time to be gone before a restart. The
      // wait is bounded, so a stuck process can't block the stop forever.
      WaitForSingleObject(H(xray_process_), kXrayTerminateWaitMs);
    }
  } else {
    log.Debug("No Xray process handle to close");
  }
  // As long as this copy of the write end is open, the reader gets no end of data, even after the
  // core has exited.
  if (stdout_write_) {
    CloseHandle(H(stdout_write_));
    stdout_write_ = nullptr;
  }
  // The monitor queries the process handle after its loop: join it before the close. A read it
  // began just after the cancel above would wait for as long as any copy of the pipe's write end
  // lives: cancel until the monitor has seen that it must stop.
  if (xray_monitor_thread_.joinable()) {
    while (!xray_monitor_ended_.load()) {
      if (stdout_read_) CancelIoEx(H(stdout_read_), nullptr);
      Sleep(20);
    }
    log.Debug("Joining Xray monitor thread");
    xray_monitor_thread_.join();
    log.Debug("Xray monitor thread joined");
  }
  if (xray_process_) {
    {
      std::lock_guard lock(handle_mutex_);
      CloseHandle(H(xray_process_));
      if (xray_thread_handle_) CloseHandle(H(xray_thread_handle_));
      xray_process_ = nullptr;
      xray_thread_handle_ = nullptr;
    }
    log.Info("Xray process handles closed");
  }
  if (stdout_read_) {
    CloseHandle(H(stdout_read_));
    stdout_read_ = nullptr;
  }
}

// Writes the config beside the executable and launches up to three times. A launch counts as
// successful only if the program outlives the settle time; then it is recorded for the monitor and
// the stop sequence. Otherwise the method throws after the last attempt.
void XrayClientPlugin::StartSingBoxTunnelProcess() {
  const StepLog& log = PluginLog();
  log.Info("StartSingBoxTunnelProcess invoked");
  const std::string exe = FindExecutable(kSingBoxExecutable);
  const std::string folder = ParentFolder(exe);
  const TunSettings settings = LoadTunSettings();
  const std::string config_path = JoinPath(folder, kSingBoxConfigFileName);
  const std::string log_path = TunnelLogPath(folder, "StartSingBoxTunnelProcess");

  // Stays empty without selective routing, or when FindFreeLocalPort returns 0; the tunnel is then
  // started without this endpoint. Otherwise the port and secret written to the config are also
  // kept in the plugin until the stop sequence clears them.
  std::optional<ClashApiEndpoint> clash_api;
  if (settings.selectiveRouting) {
    if (const int port = FindFreeLocalPort()) {
      std::lock_guard lock(state_mutex_);
      clash_api_port_ = port;
      clash_api_secret_ = RandomHexString(32);
      clash_api = ClashApiEndpoint{port, clash_api_secret_};
    }
  }
  const std::string document =
      SerializeSingBoxConfig(BuildSingBoxConfig(settings, AnsiToUtf8(log_path), clash_api));
  if (!WriteChildConfigFile(config_path, document, true)) {
    log.Error("Failed to open sing-box tunnel config for writing: " + config_path);
    throw std::runtime_error("Failed to write sing-box tunnel config");
  }

  ChildLaunch launch;
  // The quotes keep a path with spaces, such as one under Program Files, together as a single
  // argument.
  launch.command_line = Quoted(exe) + " run -c " + Quoted(config_path);
  launch.folder = folder;
  // Windows ignores CREATE_NO_WINDOW when it is combined with CREATE_NEW_CONSOLE, so exactly one
  // of them is chosen.
  launch.flags = (vpn_seams_.sing_box_new_console ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW) |
                 CREATE_NEW_PROCESS_GROUP;
  launch.hide_window = true;
  launch.job_warning = "Failed to assign sing-box tunnel process to job. Error=";
  // Failed attempts 1 and 2 reach the pause at the end of the loop, while attempt 3 throws before
  // it. Three failures therefore cost two pauses of 1000 ms, plus the settle time of each child
  // that ran.
  for (int attempt = 1; attempt <= kSingBoxAttempts; ++attempt) {
    log.Info("Starting sing-box tunnel via CreateProcess (attempt " + Num(attempt) + "/" +
             Num(kSingBoxAttempts) + "): " + launch.command_line);
    DWORD error = 0;
    const auto child = LaunchChild(launch, &error);
    if (!child) {
      log.Error("Failed to start sing-box tunnel (attempt " + Num(attempt) +
                "). CreateProcessA error: " + Num(error));
      if (attempt == kSingBoxAttempts) throw std::runtime_error("Failed to start sing-box tunnel process");
    } else {
      // Running out of time is the good outcome here: only WAIT_OBJECT_0 means that the program
      // has already ended.
      if (WaitForSingleObject(child->hProcess, static_cast<DWORD>(vpn_seams_.sing_box_settle.count())) !=
          WAIT_OBJECT_0) {
        RecordTunnel(*this, *child, true);
        return;
      }
      DWORD code = 0;
      GetExitCodeProcess(child->hProcess, &code);
      log.Error("Sing-box tunnel process exited immediately with code " + Num(code) +
                " on attempt " + Num(attempt));
      // This child was never passed to RecordTunnel, so no later stop would close its handles.
      CloseHandle(child->hProcess);
      CloseHandle(child->hThread);
      if (attempt == kSingBoxAttempts) throw std::runtime_error("Sing-box tunnel process exited immediately");
    }
    Clock(*this).SleepFor(kSingBoxRetryPause);
  }
}

// Launches once, without retries or a settle wait. If the program exits early, this method still
// returns normally and the monitor notices the exit at its next poll. Failure to write the config
// or create the process throws before anything is recorded.
void XrayClientPlugin::StartHevSocksTunnelProcess() {
  const StepLog& log = PluginLog();
  log.Info("StartHevSocksTunnelProcess invoked");
  const std::string exe = FindExecutable(kHevTunnelExecutable);
  const std::string folder = ParentFolder(exe);
  const TunSettings settings = LoadTunSettings();
  const std::string config_path = JoinPath(folder, kHevConfigFileName);
  const std::string log_path = TunnelLogPath(folder, "StartHevSocksTunnelProcess");
  // Starting on a stale or missing file would run the tunnel on settings nobody chose.
  if (!WriteChildConfigFile(config_path, BuildHevConfig(AnsiToUtf8(log_path), settings.mtu), false)) {
    log.Error("Failed to open tunnel config for writing: " + config_path);
    throw std::runtime_error("Failed to write tunnel config");
  }

  ChildLaunch launch;
  launch.command_line = Quoted(exe) + " " + Quoted(config_path);
  launch.folder = folder;
  // A group of its own, so that CTRL+BREAK can be aimed at it alone.
  launch.flags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
  launch.hide_window = true;
  launch.job_warning = "Failed to assign tunnel process to job. Error=";
  log.Info("Starting tunnel via CreateProcess: " + launch.command_line);
  DWORD error = 0;
  const auto child = LaunchChild(launch, &error);
  if (!child) {
    log.Error("Failed to start tunnel process. CreateProcessA error: " + Num(error));
    throw std::runtime_error("Failed to start tunnel process");
  }
  RecordTunnel(*this, *child, false);
}

}  // namespace quorvel
