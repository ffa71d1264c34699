/*
 * Asks the engine for a registrar by plugin name and hands it to that plugin's registration
 * function. Where the engine gives none, that plugin is skipped and the rest still register.
 */
#include "runner/win32/plugin_registration.h"

#include "platform/url_launcher.h"
#include "plugin/xray_client_plugin.h"
#include "runner/runner_policy.h"
#include "runner/win32/main_window.h"
#include "toolkit/windows/plugins/app_links/app_links_plugin.h"
#include "toolkit/windows/plugins/time_zones/time_zones_plugin.h"
#include "toolkit/windows/plugins/url_launcher/url_launcher_plugin.h"

namespace quorvel {

// The null result covers a missing registrar, so a caller has to test the pointer before using it.
XrayClientPlugin* RegisterOwnPlugin(toolkit::windows::ViewController& engine) {
  toolkit::PluginRegistrar* registrar = engine.GetRegistrarForPlugin(kOwnPluginName);
  if (registrar == nullptr) return nullptr;
  return XrayClientPlugin::RegisterWithRegistrar(registrar);
}

void RegisterPlugins(toolkit::windows::ViewController& engine) {
  if (auto* registrar = engine.GetRegistrarForPlugin("AppLinksPlugin")) toolkit::RegisterAppLinksPlugin(registrar);
  if (auto* registrar = engine.GetRegistrarForPlugin("TimeZonesPlugin")) toolkit::RegisterTimeZonesPlugin(registrar);
  if (auto* registrar = engine.GetRegistrarForPlugin("UrlLauncherPlugin")) {
    // The URL check is passed as a function for the launcher plugin to use; it isn't called here.
    toolkit::RegisterUrlLauncherPlugin(registrar, platform::isLaunchableUrl);
  }
}

}  // namespace quorvel
