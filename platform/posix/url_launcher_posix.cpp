/*
 * Supplies a RecordingUrlLauncher as the URL launcher on POSIX systems.
 */
#include "platform/url_launcher.h"

namespace platform {

std::shared_ptr<UrlLauncher> createUrlLauncher() { return std::make_shared<RecordingUrlLauncher>(); }

}  // namespace platform
