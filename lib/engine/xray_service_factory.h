// Makes the connection service of this platform.
#pragma once

#include <memory>

#include "lib/engine/engine_ports.h"
#include "lib/engine/windows_xray_service.h"
#include "lib/utils/plugin_channel.h"

namespace app {

class XrayServiceFactory {
 public:
  static std::shared_ptr<WindowsXrayService> create(std::shared_ptr<PluginChannel> channel, EnginePorts ports,
                                                    WindowsXrayServiceOptions options = {});
};

}  // namespace app
