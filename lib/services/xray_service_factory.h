// Makes the connection service of this platform.
#pragma once

#include <memory>

#include "lib/services/engine_ports.h"
#include "lib/services/plugin_channel.h"
#include "lib/services/windows_xray_service.h"

namespace app {

class XrayServiceFactory {
 public:
  static std::shared_ptr<WindowsXrayService> create(std::shared_ptr<PluginChannel> channel, EnginePorts ports,
                                                    WindowsXrayServiceOptions options = {});
};

}  // namespace app
