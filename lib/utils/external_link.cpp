#include "lib/utils/external_link.h"

#include <stdexcept>

#include "lib/utils/app_log.h"
#include "platform/url.h"

namespace app {

namespace {

// The scheme and host alone: a path, a query or user information may carry a token.
std::string siteOf(const std::string& url) {
  const std::optional<platform::Url> parsed = platform::parseUrl(url);
  if (!parsed) return "an address";
  return parsed->scheme + "://" + parsed->host;
}

}  // namespace

toolkit::Future<void> launchExternalUrl(std::shared_ptr<platform::UrlLauncher> launcher, std::string url) {
  if (!platform::isLaunchableUrl(url)) {
    appLog("Link not opened: not an absolute http or https address");
    co_return;
  }
  bool opened = false;
  if (launcher) opened = co_await launcher->launch(url);
  if (!opened) throw std::runtime_error("Could not launch a page of " + siteOf(url));
}

}  // namespace app
