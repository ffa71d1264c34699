// Opens a web page from an outside source (the backend, a subscription) in the user's browser:
// only an absolute http or https address; anything else is refused and logged without itself.
#pragma once

#include <string>

#include "platform/url_launcher.h"
#include "toolkit/async/future.h"

namespace app {

inline constexpr char kRefusedLinkLog[] = "Refused to open a link that is not an http or https address";

// True when the browser was asked to open it. Never fails.
toolkit::Future<bool> openExternalLink(platform::UrlLauncher& launcher, std::string url);

}  // namespace app
