// Puts the connection engine together from the application's OS services.
#pragma once

#include <memory>

#include "lib/engine/engine_ports.h"
#include "lib/utils/plugin_channel.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "toolkit/channels/binary_messenger.h"

namespace app {

// Preferences, TCP, HTTP, the server store and the subscription download over the services.
EnginePorts makeEnginePorts(const platform::Services& services, std::shared_ptr<platform::PreferenceStore> preferences);

// The native plugin's method and event channels on this messenger.
std::shared_ptr<PluginChannel> makePluginChannel(toolkit::BinaryMessenger* messenger);

}  // namespace app
