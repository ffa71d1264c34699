// Start at log-on through one task of the Windows task scheduler, switched with "schtasks".
#pragma once

#include <stdexcept>
#include <string>

#include "platform/paths.h"
#include "platform/process_runner.h"
#include "toolkit/async/future.h"

namespace app {

// A schtasks run that ended with another exit code than 0; the text is "schtasks: " followed by
// the tool's standard output, the whole trimmed.
class AutostartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WindowsAutostart {
 public:
  // `taskUser` is "DOMAIN\name" of the current user (USERDOMAIN and USERNAME).
  WindowsAutostart(platform::ProcessRunner& processes, const platform::Paths& paths,
                   std::string taskUser = currentTaskUser());

  toolkit::Future<bool> isEnabled();
  toolkit::Future<void> setEnabled(bool enabled);

  static std::string currentTaskUser();

 private:
  toolkit::Future<void> create();
  toolkit::Future<void> remove();
  platform::ProcessRequest schtasks(std::vector<std::string> arguments) const;

  platform::ProcessRunner& processes_;
  const platform::Paths& paths_;
  std::string taskUser_;
};

}  // namespace app
