// XrayClientPlugin: the native VPN plugin object behind the method channel "xray_client_windows".
//
// Its operations live in three files:
//   xray_client_plugin.cpp         registration, lifetime, the channel, status/stats/version
//   xray_client_plugin_vpn.cpp     child programs and the start, switch and stop sequences
//   xray_client_plugin_routes.cpp  physical network, default and bypass routes
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "plugin/process_status.h"
#include "plugin/vpn_seams.h"
#include "plugin/worker_tracker.h"
#include "toolkit/async/detached_thread.h"
#include "toolkit/channels/event_channel.h"
#include "toolkit/channels/method_call.h"
#include "toolkit/channels/method_result.h"
#include "toolkit/channels/plugin_registrar.h"

namespace quorvel {

class XrayClientPlugin : public toolkit::Plugin {
 public:
  // Opens the logger and both channels on the registrar's messenger and hands the plugin over.
  static void RegisterWithRegistrar(toolkit::PluginRegistrar* registrar);

  XrayClientPlugin();
  // Refuses channel work that has not begun, waits for the work that has, then runs StopXray.
  // No worker touches the plugin after this returns.
  ~XrayClientPlugin() override;
  XrayClientPlugin(const XrayClientPlugin&) = delete;
  XrayClientPlugin& operator=(const XrayClientPlugin&) = delete;

  // Refuses channel work that has not begun and waits for the work that has. The destructor
  // calls it first; a subclass that stands in for operations calls it in its own.
  void WaitForWorkers();

  // Answers every call exactly once; "startXray", "stopXray" and "testConfig" on a worker thread.
  // Starts and stops run one at a time, in the order their calls arrived.
  void HandleMethodCall(const toolkit::MethodCall& call, std::unique_ptr<toolkit::MethodResult> result);

  // "running", "partial" or "stopped".
  std::string GetXrayStatus();
  static std::string GetVersion();

  // ---- Child programs and sequences (xray_client_plugin_vpn.cpp) ----
  // Each raises std::runtime_error with a short English text on failure; the channel answers
  // "START_FAILED", "STOP_FAILED" or "TEST_FAILED" with that text. The operations the channel
  // calls are virtual so that channel tests can stand in for them.
  virtual void StartXray(const std::string& config, const std::string& remark, const std::string& client);
  bool SwitchServer(const std::string& config);
  virtual void StopXray();
  virtual bool TestConfig(const std::string& config);
  void StartXrayProcess(const std::string& config_path);
  void StopXrayProcess();
  void MonitorXrayProcess();
  void StartSingBoxTunnelProcess();
  void StartHevSocksTunnelProcess();

  // ---- Network and routes (xray_client_plugin_routes.cpp) ----
  // The "getActiveNetwork" answer: "<if index>|<IPv4>|<next hop>", or "" without a usable route.
  virtual std::string GetActiveNetwork();
  // "addBypassRoutes": every dotted IPv4 text of the call's "ips" list (other items already left
  // out); unparsable texts are skipped.
  virtual void AddBypassRoutes(const std::vector<std::string>& ips);
  // False when the TUN interface never appeared or its IPv4 default route could not be made:
  // the start must then fail.
  bool AddRoutes(const std::string& server_host);
  void RemoveRoutes(const std::string& server_host);
  void PrepareBypassRoutes();
  void AddBypassRoute(uint32_t address);
  void RemoveBypassRoutes();  // the caller holds state_mutex_
  void RefreshBypassRoutes();

  // ---- State, shared by the three files (and by the tests) ----
  std::atomic<bool> xray_running_{false};
  std::atomic<bool> tunnel_running_{false};
  std::atomic<bool> tunnel_uses_ctrl_c_{false};
  std::thread xray_monitor_thread_;
  std::atomic<bool> xray_monitor_ended_{true};
  std::thread tunnel_monitor_thread_;
  ProcessHandle xray_process_ = nullptr;
  ProcessHandle xray_thread_handle_ = nullptr;
  uint32_t xray_pid_ = 0;
  ProcessHandle tunnel_process_ = nullptr;
  ProcessHandle tunnel_thread_handle_ = nullptr;
  uint32_t tunnel_pid_ = 0;
  void* stdout_read_ = nullptr;
  void* stdout_write_ = nullptr;
  std::string server_address_;
  std::string tunnel_signature_;

  std::mutex state_mutex_;  // guards the five fields below and nothing else
  std::set<uint32_t> bypass_routes_;  // network byte order, at most 1000
  uint32_t physical_gateway_ = 0;     // network byte order
  uint32_t physical_if_index_ = 0;
  int32_t clash_api_port_ = 0;
  std::string clash_api_secret_;

  // Held while xray_process_ / tunnel_process_ are replaced or closed and while GetXrayStatus
  // queries them, so the status never reads a handle that is being closed.
  std::mutex handle_mutex_;
  // Held across a whole StartXray or StopXray (the destructor's included): sequences never overlap,
  // also when called other than through the channel.
  std::mutex sequence_mutex_;
  // Routes, pauses and tunnel stop times of the sequences (the system's unless a test sets them).
  VpnSequenceSeams vpn_seams_;

  // Starts one detached channel worker; may throw when no thread can be made (tests replace it).
  std::function<void(std::function<void()>)> launch_worker_ = [](std::function<void()> work) {
    toolkit::startDetachedThread(std::move(work));
  };

 private:
  // The channel's methods by name; each handler answers its call exactly once.
  using MethodHandler = void (*)(XrayClientPlugin&, const toolkit::MethodCall&, std::unique_ptr<toolkit::MethodResult>);
  using MethodTable = std::unordered_map<std::string_view, MethodHandler>;
  static const MethodTable& Methods();

  enum class WorkerKind { kSequence, kTest };
  // Runs `body` on a detached worker that owns the call's answer; a sequence waits for the
  // sequences of earlier calls. During teardown, or when no thread can be started, the call is
  // answered with `error_code`.
  void StartWorker(WorkerKind kind, const char* error_code, std::unique_ptr<toolkit::MethodResult> result,
                   std::function<void(toolkit::MethodResult&)> body);

  std::shared_ptr<WorkerTracker> workers_ = std::make_shared<WorkerTracker>();

 public:
  // True once the plugin has begun to go: a running sequence gives up its long waits.
  bool ShuttingDown() { return !workers_->open(); }
};

// The event channel's handler: keeps the listener's sink; nothing is ever sent on it.
class XrayStreamHandler : public toolkit::StreamHandler {
 public:
  std::optional<toolkit::StreamHandlerError> OnListen(const toolkit::EncodableValue* arguments,
                                                      std::unique_ptr<toolkit::EventSink> events) override;
  std::optional<toolkit::StreamHandlerError> OnCancel(const toolkit::EncodableValue* arguments) override;
  bool listening() const { return sink_ != nullptr; }

 private:
  std::unique_ptr<toolkit::EventSink> sink_;
};

}  // namespace quorvel
