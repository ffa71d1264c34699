// VpnSession: the running VPN behind the plugin's channel. It owns the child programs (the Xray
// core and the tunnel program), their handles and monitor threads, the bypass state, and runs
// the start, switch and stop sequences over them. Its state is its own: the plugin calls the
// operations below, and the plugin's tests look in through XrayClientPluginProbe alone.
//
// Its operations live in three files:
//   vpn_session_routes.cpp       physical network, default and bypass routes, the control API
//   win32/vpn_session_win32.cpp  child programs and the start, switch and stop sequences
//   posix/vpn_session_posix.cpp  the same where there are no child programs
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugin/tun_settings.h"
#include "plugin/vpn_seams.h"

#ifdef _WIN32
#include <windows.h>

#include "base/win32/owned_handle.h"
#endif

namespace quorvel {

class NetworkRoutes;

// Where the tunnel program's control API listens, as "getBypassApi" answers it.
struct BypassApiAddress {
  int32_t port = 0;
  std::string secret;
};

class VpnSession {
 public:
  // `shutting_down` turns true once the plugin begins to go: a running sequence then gives up
  // its long waits.
  explicit VpnSession(std::function<bool()> shutting_down);
  // The owner stops the session first; what is left is only closed.
  ~VpnSession();
  VpnSession(const VpnSession&) = delete;
  VpnSession& operator=(const VpnSession&) = delete;

  // Each raises std::runtime_error with a short English text on failure. Start and Stop never
  // overlap, whoever calls them.
  void Start(const std::string& config, const std::string& client);
  void Stop();
  bool TestConfig(const std::string& config);

  // "running", "partial" or "stopped".
  std::string Status();
  // "<if index>|<IPv4>|<next hop>", or "" without a usable route.
  std::string ActiveNetwork();
  // Every dotted IPv4 text of `ips`; unparsable texts are skipped.
  void AddBypassRoutes(const std::vector<std::string>& ips);
  // The tunnel program's control API; none while it has none.
  std::optional<BypassApiAddress> BypassApi();

 private:
  friend class XrayClientPluginProbe;
  class SequenceRoutes;
  class RestartableCore;

  // The routes of the system over this session's bypass state.
  std::unique_ptr<NetworkRoutes> SystemRoutes();
  SequenceClock& Clock();
  bool RunSwitch(SequenceRoutes& routes, const std::string& config, const PhysicalRouteInfo& physical);
  // How the stop ends the tunnel program: in the stages of a stop, or at once when it never
  // carried traffic.
  enum class TunnelEnding { kInStages, kUnused };
  // The caller holds sequence_mutex_.
  void RunStopSequence(SequenceRoutes& routes, TunnelEnding ending = TunnelEnding::kInStages);
  void StartXrayProcess(const std::string& config_path);
  void StopXrayProcess();
  void MonitorXrayProcess();
  // The tunnel program, on the settings the start read.
  void StartSingBoxTunnelProcess(const TunSettings& settings);
  void StartHevSocksTunnelProcess(const TunSettings& settings);
#ifdef _WIN32
  // The full start's steps after the stop before it: the core, the tunnel program, the routes,
  // all over the one look at the physical network and the one read of the settings. Raises
  // StartFailure with the reason.
  void StartChildrenAndRoutes(SequenceRoutes& routes, const std::string& config, bool sing_box,
                              const TunSettings& settings, const std::string& server,
                              const PhysicalRouteInfo& physical);
  // Waits until the tunnel program ends or `stop` is set.
  void MonitorTunnelProcess(HANDLE process, HANDLE stop);
  void RecordTunnel(OwnedHandle process, OwnedHandle thread, uint32_t pid, bool sing_box);
#endif

  std::function<bool()> shutting_down_;

  std::atomic<bool> xray_running_{false};
  std::atomic<bool> tunnel_running_{false};
  std::atomic<bool> tunnel_uses_ctrl_c_{false};
  std::thread xray_monitor_thread_;
  std::thread tunnel_monitor_thread_;
#ifdef _WIN32
  OwnedHandle xray_monitor_ended_;  // an event, set when the core's monitor has ended
  OwnedHandle tunnel_monitor_stop_;  // an event that ends the tunnel's monitor
  OwnedHandle xray_process_;
  OwnedHandle xray_thread_handle_;
  OwnedHandle tunnel_process_;
  OwnedHandle tunnel_thread_handle_;
  OwnedHandle stdout_read_;
  OwnedHandle stdout_write_;
#endif
  uint32_t xray_pid_ = 0;
  uint32_t tunnel_pid_ = 0;
  std::string server_address_;
  std::string tunnel_signature_;

  std::mutex state_mutex_;  // guards the five fields below and nothing else
  std::set<uint32_t> bypass_routes_;  // network byte order, at most 1000
  uint32_t physical_gateway_ = 0;     // network byte order
  uint32_t physical_if_index_ = 0;
  int32_t clash_api_port_ = 0;
  std::string clash_api_secret_;

  // Held while xray_process_ / tunnel_process_ are replaced or closed and while Status queries
  // them, so the status never reads a handle that is being closed.
  std::mutex handle_mutex_;
  // Held across a whole Start or Stop: sequences never overlap.
  std::mutex sequence_mutex_;
  // Routes, pauses and tunnel stop times of the sequences (the system's unless a test sets them).
  VpnSequenceSeams seams_;
};

}  // namespace quorvel
