// Opens web pages in the user's browser. Only absolute http and https addresses are opened;
// anything else is refused without reaching the system.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/async/future.h"

namespace platform {

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // True when the address was handed to the browser; false when it was refused or the system
  // could not open it.
  virtual toolkit::Future<bool> launch(std::string url) = 0;
};

// An absolute http or https address with a host and nothing that a shell would read.
bool isLaunchableUrl(const std::string& url);

// ShellExecuteW with the address as the file (never through a command line) on Windows;
// RecordingUrlLauncher on the host.
std::shared_ptr<UrlLauncher> createUrlLauncher();

// Records the addresses it would open.
class RecordingUrlLauncher : public UrlLauncher {
 public:
  toolkit::Future<bool> launch(std::string url) override;
  const std::vector<std::string>& launched() const { return launched_; }

 private:
  std::vector<std::string> launched_;
};

}  // namespace platform
