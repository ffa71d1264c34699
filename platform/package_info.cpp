/*
 * Builds the package details on first use, in a static that C++ initialises once, even across
 * threads.
 */
#include "platform/package_info.h"

#include "quorvel/build_settings.h"

namespace platform {

const PackageInfo& PackageInfo::current() {
  static const PackageInfo info{"Quorvel", "quorvel", quorvel::build_settings::kAppVersion, ""};
  return info;
}

}  // namespace platform
