/*
 * Answers launches with futures that are already complete: a rejected address gives false and is
 * not recorded, others are kept in call order.
 */
#include "platform/url_launcher.h"

#include "platform/url.h"

namespace platform {

bool isLaunchableUrl(const std::string& url) { return isHttpUrl(url) && url.find('"') == std::string::npos; }

toolkit::Future<bool> RecordingUrlLauncher::launch(std::string url) {
  if (!isLaunchableUrl(url)) return toolkit::Future<bool>::value(false);
  launched_.push_back(std::move(url));
  return toolkit::Future<bool>::value(true);
}

}  // namespace platform
