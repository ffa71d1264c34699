#include "runner/win32/plugin_registration.h"

#include "runner/runner_policy.h"
#include "plugin/xray_client_plugin.h"
#include "runner/win32/main_window.h"

namespace quorvel {

void RegisterOwnPlugin(toolkit::windows::ViewController& engine) {
  toolkit::PluginRegistrar* registrar = engine.GetRegistrarForPlugin(kOwnPluginName);
  if (registrar == nullptr) return;
  XrayClientPlugin::RegisterWithRegistrar(registrar);
}

void RegisterPlugins(toolkit::windows::ViewController& engine) {
  // The application-link, time-zone and URL-launcher plugins register here, in that order, once
  // the toolkit's embedding provides them.
  (void)engine;
}

}  // namespace quorvel
