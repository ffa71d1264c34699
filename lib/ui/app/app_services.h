// What the application owns for the whole run and the screens use without owning it: the
// environment, the preference store, the connection engine's ports, the plugin's channel, an
// HTTP client for work that outlives a screen (the updater), the start-at-log-on task, the
// backend's services and the in-application updater. The root component publishes it as a plain
// value; screens read it and never keep it.
#pragma once

#include <functional>
#include <memory>

#include "lib/account/news_service.h"
#include "lib/account/support_service.h"
#include "lib/engine/engine_ports.h"
#include "lib/engine/xray_plugin_client.h"
#include "lib/ui/app/app_environment.h"
#include "lib/updater/app_update_service.h"
#include "lib/updater/app_updater.h"
#include "lib/updater/windows_autostart.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/shared_preferences.h"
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
  // The backend's services the screens use: the news feed, the check for a newer version (over
  // httpClient) and a support chat session for each visit of the chat (its own client, closed
  // when the session is disposed).
  std::shared_ptr<NewsService> news;
  std::shared_ptr<AppUpdateService> updateCheck;
  std::function<std::unique_ptr<SupportService>()> openSupportChat;
  // A new updater for each in-application update (a cancelled one stays cancelled).
  std::function<std::shared_ptr<AppUpdater>()> makeUpdater;

  const platform::Services& platform() const { return environment.services; }
  // The plugin's calls, over pluginChannel.
  XrayPluginClient plugin() const { return XrayPluginClient(pluginChannel); }
  std::shared_ptr<platform::PreferenceStore> preferenceStore() const { return preferences->openedStore(); }
};

}  // namespace app
