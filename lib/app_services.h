// What the application owns for the whole run and the screens use without owning it: the
// environment, the preference store, the connection engine's ports, the plugin's channel, an
// HTTP client for work that outlives a screen (the updater) and the start-at-log-on task. The
// root component publishes it as a plain value; screens read it and never keep it.
#pragma once

#include <memory>

#include "lib/app_environment.h"
#include "lib/services/engine_ports.h"
#include "lib/services/plugin_channel.h"
#include "lib/services/shared_preferences.h"
#include "lib/services/windows_autostart.h"
#include "lib/services/xray_plugin_client.h"
#include "platform/http_client.h"

namespace app {

struct AppServices {
  AppEnvironment environment;
  std::shared_ptr<SharedPreferences> preferences;
  // The store's adapter for the engine and the account side.
  std::shared_ptr<Preferences> enginePreferences;
  EnginePorts enginePorts;
  std::shared_ptr<PluginChannel> pluginChannel;
  std::shared_ptr<platform::HttpClient> httpClient;
  std::shared_ptr<WindowsAutostart> autostart;

  const platform::Services& platform() const { return environment.services; }
  // The plugin's calls, over pluginChannel.
  XrayPluginClient plugin() const { return XrayPluginClient(pluginChannel); }
};

}  // namespace app
