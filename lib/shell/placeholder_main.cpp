/*
 * Hands the placeholder widget to the binding and returns a completed future, so awaiting it does
 * not wait for the application to end.
 */
#include "lib/shell/placeholder_main.h"

#include "lib/shell/placeholder_page.h"
#include "toolkit/widgets/binding.h"

namespace app {

toolkit::Future<void> main(AppEnvironment environment) {
  toolkit::WidgetsBinding::instance().runApp(PlaceholderApp(
      {.platformLocale = environment.platformLocale, .closeApplication = environment.closeApplication}));
  return toolkit::Future<void>::value();
}

}  // namespace app
