#include "lib/utils/external_link.h"

#include <stdexcept>

#include "lib/utils/app_log.h"

namespace app {

toolkit::Future<void> launchExternalUrl(std::shared_ptr<platform::UrlLauncher> launcher, std::string url) {
  if (!platform::isLaunchableUrl(url)) {
    appLog("Link not opened: not an absolute http or https address");
    co_return;
  }
  bool opened = false;
  if (launcher) opened = co_await launcher->launch(url);
  if (!opened) throw std::runtime_error("Could not launch " + url);
}

}  // namespace app
