// The application's entry and its root component. The embedding calls app::main once per
// process, on the current WidgetsBinding and event loop (host tests do the same on virtual time).
#pragma once

#include <memory>

#include "lib/ui/app/app_environment.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/providers/locale_provider.h"
#include "lib/utils/log_service.h"
#include "toolkit/async/future.h"
#include "toolkit/foundation/framework_error.h"
#include "toolkit/foundation/print.h"
#include "toolkit/widgets/framework.h"

namespace app {

// How long the end of the run waits for the VPN to stop before it closes anyway, and how long
// after that the process ends.
inline constexpr toolkit::Duration kShutdownDisconnectLimit{5000};
inline constexpr toolkit::Duration kExitDelay{300};

// Starts the application: the log, the language, the expiry reminder, the logging hooks, the
// clean-up of update leftovers, then the root component. Completes once the root component
// runs; a failure of the start is logged as an uncaught error.
toolkit::Future<void> main(AppEnvironment environment);

// Routes the framework's debug output and error reports into the log, as long as it lives.
class LoggingHooks {
 public:
  explicit LoggingHooks(LogService& log);
  ~LoggingHooks();
  LoggingHooks(const LoggingHooks&) = delete;
  LoggingHooks& operator=(const LoggingHooks&) = delete;

  // The log line of a framework error: "FrameworkError: <error>" and, with a trace, "\n<trace>".
  static std::string describe(const toolkit::FrameworkErrorDetails& details);

 private:
  toolkit::DebugPrintCallback previousDebugPrint_;
  toolkit::FrameworkError::Handler previousOnError_;
};
std::unique_ptr<LoggingHooks> installLoggingHooks(LogService& log);

struct ApplicationRun;

// The root component: publishes the shared state objects and builds the application frame.
class MyApp : public toolkit::StatefulWidget {
 public:
  MyApp(LogService& logService, std::shared_ptr<LocaleProvider> localeProvider, std::shared_ptr<AppServices> services,
        std::shared_ptr<ApplicationRun> run = nullptr);
  std::unique_ptr<toolkit::StateBase> createState() const override;

  LogService& logService;
  std::shared_ptr<LocaleProvider> localeProvider;
  std::shared_ptr<AppServices> services;
  // The hooks of the start, kept for as long as the application runs.
  std::shared_ptr<ApplicationRun> run;
};

// Wraps the application frame and shows it unchanged; a listener it may hold is cancelled when
// it goes.
class DeepLinkHost : public toolkit::StatefulWidget {
 public:
  explicit DeepLinkHost(toolkit::WidgetRef child) : child(std::move(child)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
  toolkit::WidgetRef child;
};

}  // namespace app
