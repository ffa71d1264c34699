#include "plugin/xray_client_plugin.h"

#include <exception>

#include "plugin/logger.h"

namespace quorvel {

XrayClientPlugin::XrayClientPlugin() { Logger::Instance().Debug("XrayClientPlugin constructor"); }

XrayClientPlugin::~XrayClientPlugin() {
  Logger& log = Logger::Instance();
  log.Info("XrayClientPlugin destructor, stopping Xray if running");
  if (!workers_->CloseAndWait(worker_wait_bound_)) {
    log.Warn("XrayClientPlugin destructor: channel workers still running after the wait");
  }
  try {
    StopXray();
  } catch (const std::exception& e) {
    log.Error(std::string("StopXray failed: ") + e.what());
  }
}

std::string XrayClientPlugin::GetXrayStatus() {
  std::lock_guard<std::mutex> lock(handle_mutex_);
  const bool xray_alive = xray_running_.load() && IsProcessStillActive(xray_process_);
  const bool tunnel_alive = tunnel_running_.load() && IsProcessStillActive(tunnel_process_);
  return XrayStatusText(xray_alive, tunnel_alive);
}

std::string XrayClientPlugin::GetVersion() { return "Xray Windows/1.0.0 with Tunnel"; }

}  // namespace quorvel
