// Opening addresses from the build or from outside (the backend, a page) in the user's browser.
#pragma once

#include <memory>
#include <string>

#include "platform/url_launcher.h"
#include "toolkit/async/future.h"

namespace app {

// Asks the launcher to open `url` when it is an absolute http or https address; any other is
// refused without reaching the system and logged without the address. Fails with "Could not
// launch a page of <scheme>://<host>" when the launcher did not open an address it was given:
// its path and query, which may carry a token, stay out of the failure's text.
toolkit::Future<void> launchExternalUrl(std::shared_ptr<platform::UrlLauncher> launcher, std::string url);

}  // namespace app
