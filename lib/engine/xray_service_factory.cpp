/*
 * Logs and builds a new Windows connection service on each call, moving the channel, ports and
 * options into it.
 */
#include "lib/engine/xray_service_factory.h"

#include "lib/utils/app_log.h"

namespace app {

std::shared_ptr<WindowsXrayService> XrayServiceFactory::create(std::shared_ptr<PluginChannel> channel,
                                                               EnginePorts ports, WindowsXrayServiceOptions options) {
  appLog("Creating Windows Xray service");
  return std::make_shared<WindowsXrayService>(std::move(channel), std::move(ports), std::move(options));
}

}  // namespace app
