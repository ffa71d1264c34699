// Application links: the address the program was started with ("getInitialLink") and the latest
// one handed to it ("getLatestLink") on the channel "app_links"; null when there is none.
#pragma once

#include <string>

#include "toolkit/channels/plugin_registrar.h"

namespace toolkit {

inline constexpr char kAppLinksChannel[] = "app_links";

void RegisterAppLinksPlugin(PluginRegistrar* registrar);

}  // namespace toolkit
