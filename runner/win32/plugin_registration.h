// Where the runner registers plugins with the engine: the native VPN plugin first, then the
// toolkit's own three plugins.
#pragma once

#include "toolkit/windows/view_controller.h"

namespace quorvel {

class XrayClientPlugin;

// Registers the native VPN plugin under "XrayClientPlugin" when the engine has a registrar for it.
// The plugin (the engine's, alive as long as the engine) or null.
XrayClientPlugin* RegisterOwnPlugin(toolkit::windows::ViewController& engine);

}  // namespace quorvel
