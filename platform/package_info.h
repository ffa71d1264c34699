// The application's name and version, fixed by the build.
#pragma once

#include <string>

#include "toolkit/async/future.h"

namespace platform {

struct PackageInfo {
  std::string appName;      // "Quorvel"
  std::string packageName;  // "quorvel"
  std::string version;      // the build's version, e.g. "1.0.0"
  std::string buildNumber;  // "" when the build gives none

  // Read once; the same object for the whole run.
  static const PackageInfo& current();
  static toolkit::Future<PackageInfo> fromPlatform() { return toolkit::Future<PackageInfo>::value(current()); }
};

}  // namespace platform
