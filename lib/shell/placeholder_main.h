// The application's entry while the screens are not there yet: it shows the placeholder page.
#pragma once

#include "lib/app_environment.h"
#include "toolkit/async/future.h"

namespace app {

// Runs on the current WidgetsBinding and event loop.
toolkit::Future<void> main(AppEnvironment environment);

}  // namespace app
