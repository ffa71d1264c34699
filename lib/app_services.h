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
#include "platform/http_client.h"
#include "platform/preferences.h"

namespace app {

struct AppServices {
  AppEnvironment environment;
  // Open (or fallen back to memory) before the services are made.
  std::shared_ptr<SharedPreferences> preferences;
  EnginePorts enginePorts;
  std::shared_ptr<PluginChannel> pluginChannel;
  std::shared_ptr<platform::HttpClient> httpClient;
  std::shared_ptr<WindowsAutostart> autostart;

  const platform::Services& platform() const { return environment.services; }
  std::shared_ptr<platform::PreferenceStore> preferenceStore() const { return preferences->openedStore(); }
};

}  // namespace app
