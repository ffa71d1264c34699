// The bridge to the native VPN plugin: "startXray" and "stopXray" one at a time through a
// queue, a generation counter that makes superseded work give up, a 3-second watchdog with
// recovery, the latency test, the tunnel probe and the direct-flow bypass.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/engine/direct_flow_bypass.h"
#include "lib/engine/engine_ports.h"
#include "lib/engine/tunnel_probe.h"
#include "lib/engine/xray_plugin_client.h"
#include "lib/engine/xray_service.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/async/guarded_waits.h"
#include "toolkit/async/lifetime.h"
#include "toolkit/async/sequenced_queue.h"
#include "toolkit/async/timer.h"

namespace app {

inline constexpr char kDisableAdsKey[] = "disable_ads";
inline constexpr char kLastActiveConfigIdKey[] = "xray_last_active_config_id";

struct WindowsXrayServiceOptions {
  TunnelProbeSettings probe;
  DirectFlowBypassSettings bypass;
};

class WindowsXrayService : public BaseXrayService {
 public:
  WindowsXrayService(std::shared_ptr<PluginChannel> channel, EnginePorts ports,
                     WindowsXrayServiceOptions options = {});
  ~WindowsXrayService() override;

  toolkit::Future<bool> connect(ProtocolConfigPtr config, ProxyClient client) override;
  void watchRunningConnection(ProtocolConfigPtr config, ProxyClient client) override;
  toolkit::Future<void> disconnect() override;
  toolkit::Future<ConnectionStatus> getConnectionStatus() override;
  toolkit::Future<std::optional<int>> getLatency(ProtocolConfigPtr config) override;
  toolkit::Future<bool> probeTunnel() override;
  toolkit::Future<void> saveLastActiveConfigId(std::optional<std::string> id) override;
  toolkit::Future<std::optional<std::string>> loadLastActiveConfigId() override;
  void dispose() override;

  bool watchdogRunning() const { return watchdog_.isActive(); }
  const DirectFlowBypass& bypass() const { return bypass_; }
  uint64_t generation() const { return generation_; }

 protected:
  toolkit::Future<void> initializePlatform() override;

 private:
  toolkit::Future<bool> start(ProtocolConfigPtr config, ProxyClient client, bool silent);
  toolkit::Future<toolkit::EncodableValue> serialized(std::function<toolkit::Future<toolkit::EncodableValue>()> action);
  void startWatchdog(ProtocolConfigPtr config, ProxyClient client);
  void stopWatchdog();
  toolkit::Future<void> checkConnection(ProtocolConfigPtr config, ProxyClient client, uint64_t generation);
  toolkit::Future<void> recoverConnection(ProtocolConfigPtr config, ProxyClient client, uint64_t generation,
                                          bool reconnectNow);
  void handleNativeEvent(const toolkit::EncodableValue& event);

  std::shared_ptr<PluginChannel> channel_;
  XrayPluginClient plugin_;
  EnginePorts ports_;
  TunnelProbe probe_;
  DirectFlowBypass bypass_;
  toolkit::Timer watchdog_;
  bool checking_ = false;
  std::optional<std::string> lastNetwork_;
  uint64_t generation_ = 0;
  toolkit::SequencedQueue startsAndStops_;
  toolkit::Lifetime lifetime_;
  // Every wait of the queue, the watchdog and the recovery: none resumes on a destroyed service.
  toolkit::GuardedWaits waits_;
};

}  // namespace app
