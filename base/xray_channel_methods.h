// The names on the native VPN plugin's channels: the method channel, its event channel and every
// method the plugin serves. The plugin's dispatch table and the application's client both use
// these, so a name is written once.
#pragma once

namespace quorvel {

inline constexpr char kMethodChannelName[] = "xray_client_windows";
inline constexpr char kEventChannelName[] = "xray_client_windows_events";

namespace xray_method {

// Connection sequences (answered on a worker, one at a time in call order).
inline constexpr char kStartXray[] = "startXray";
inline constexpr char kStopXray[] = "stopXray";
inline constexpr char kTestConfig[] = "testConfig";
inline constexpr char kPingConfig[] = "pingConfig";

// Connection state.
inline constexpr char kGetXrayStatus[] = "getXrayStatus";
inline constexpr char kGetActiveNetwork[] = "getActiveNetwork";
inline constexpr char kGetStats[] = "getStats";
inline constexpr char kGetVersion[] = "getVersion";

// Direct-flow bypass.
inline constexpr char kGetBypassApi[] = "getBypassApi";
inline constexpr char kAddBypassRoutes[] = "addBypassRoutes";

// Stored tunnel and routing settings.
inline constexpr char kGetTunSettings[] = "getTunSettings";
inline constexpr char kSetTunSettings[] = "setTunSettings";
inline constexpr char kGetProcessRouting[] = "getProcessRouting";
inline constexpr char kSetProcessRouting[] = "setProcessRouting";
inline constexpr char kGetSiteRouting[] = "getSiteRouting";
inline constexpr char kSetSiteRouting[] = "setSiteRouting";

// Programs on this computer.
inline constexpr char kPickExePath[] = "pickExePath";
inline constexpr char kGetRunningProcessesWithIcons[] = "getRunningProcessesWithIcons";
inline constexpr char kListWindowsProcesses[] = "listWindowsProcesses";
inline constexpr char kGetProcessIcon[] = "getProcessIcon";

}  // namespace xray_method

// The error codes of a "startXray" that failed, by what failed; any other failure of the start
// answers kStartFailed.
namespace xray_start_error {

inline constexpr char kStartFailed[] = "START_FAILED";
inline constexpr char kCoreNotFound[] = "CORE_NOT_FOUND";            // no xray.exe beside the runner
inline constexpr char kCoreRefusedConfig[] = "CORE_REFUSED_CONFIG";  // the core ended at once
inline constexpr char kNoNetwork[] = "NO_NETWORK";                   // no default route outside the tunnel
inline constexpr char kTunnelFailed[] = "TUNNEL_FAILED";             // the tunnel program or its routes

}  // namespace xray_start_error
}  // namespace quorvel
