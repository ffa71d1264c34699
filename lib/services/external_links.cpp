/*
 * Checks a link before the launcher gets it, and reports a refusal and a launch that throws alike
 * as false.
 */
#include "lib/services/external_links.h"

#include "lib/services/app_log.h"

namespace app {

toolkit::Future<bool> openExternalLink(platform::UrlLauncher& launcher, std::string url) {
  if (!platform::isLaunchableUrl(url)) {
    appLog(kRefusedLinkLog);
    co_return false;
  }
  bool opened = false;
  try {
    opened = co_await launcher.launch(std::move(url));
  } catch (...) {
    opened = false;
  }
  co_return opened;
}

}  // namespace app
