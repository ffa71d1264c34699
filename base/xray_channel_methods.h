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
}  // namespace quorvel
