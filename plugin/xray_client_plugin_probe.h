// The plugin's tests' one way into its state: the seams a test sets before a sequence runs, and
// named reads of what a sequence left behind. Product code does not use it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "plugin/vpn_session.h"
#include "plugin/xray_client_plugin.h"

namespace quorvel {

class XrayClientPluginProbe {
 public:
  explicit XrayClientPluginProbe(XrayClientPlugin& plugin) : plugin_(plugin), session_(*plugin.session_) {}

  // Routes, pauses and tunnel stop times of the sequences.
  VpnSequenceSeams& Seams() { return session_.seams_; }
  // Starts the channel's workers in place of a detached thread each.
  void SetWorkerLauncher(std::function<void(std::function<void()>)> launch) {
    plugin_.launch_worker_ = std::move(launch);
  }

  // The tunnel program's control API as getBypassApi reports it.
  void SetBypassApi(int32_t port, std::string secret) {
    std::lock_guard<std::mutex> lock(session_.state_mutex_);
    session_.clash_api_port_ = port;
    session_.clash_api_secret_ = std::move(secret);
  }
  int32_t BypassApiPort() {
    std::lock_guard<std::mutex> lock(session_.state_mutex_);
    return session_.clash_api_port_;
  }
  // True when nobody holds the lock of the bypass state at this moment.
  bool BypassStateUnlocked() {
    if (!session_.state_mutex_.try_lock()) return false;
    session_.state_mutex_.unlock();
    return true;
  }

  bool CoreRunning() const { return session_.xray_running_.load(); }
  bool TunnelRunning() const { return session_.tunnel_running_.load(); }
  void SetCoreRunning(bool running) { session_.xray_running_ = running; }
  void SetTunnelRunning(bool running) { session_.tunnel_running_ = running; }
  bool TunnelUsesCtrlC() const { return session_.tunnel_uses_ctrl_c_.load(); }
  uint32_t CorePid() const { return session_.xray_pid_; }
  uint32_t TunnelPid() const { return session_.tunnel_pid_; }
  const std::string& ServerAddress() const { return session_.server_address_; }
  const std::string& TunnelSignature() const { return session_.tunnel_signature_; }
  bool CoreMonitorJoinable() const { return session_.xray_monitor_thread_.joinable(); }
  bool TunnelMonitorJoinable() const { return session_.tunnel_monitor_thread_.joinable(); }

#ifdef _WIN32
  HANDLE CoreProcess() const { return session_.xray_process_.get(); }
  HANDLE TunnelProcess() const { return session_.tunnel_process_.get(); }
  HANDLE CoreOutputRead() const { return session_.stdout_read_.get(); }
  HANDLE CoreOutputWrite() const { return session_.stdout_write_.get(); }
  // The session takes `process` over as the core's (the tunnel's) and closes the one it held.
  void AdoptCoreProcess(HANDLE process) {
    std::lock_guard<std::mutex> lock(session_.handle_mutex_);
    session_.xray_process_.reset(process);
  }
  void AdoptTunnelProcess(HANDLE process) {
    std::lock_guard<std::mutex> lock(session_.handle_mutex_);
    session_.tunnel_process_.reset(process);
  }
#endif

 private:
  XrayClientPlugin& plugin_;
  VpnSession& session_;
};

}  // namespace quorvel
