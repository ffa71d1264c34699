/*
 * Brings the application up in a fixed order, publishes its shared state to the widgets and takes
 * it down again. The entry reroutes logging and error reports to one log, and startApplication
 * then prepares log, language, preferences and services before it runs the root component. A
 * failure in one of those preparations is logged and replaced by a fallback, while one outside
 * them ends the start and is reported. ApplicationRun owns the rerouting and is shared with the
 * root component, so it lasts as long as either needs it. A detached lifecycle state leads to
 * shutdownApp, which stops the connection before closing.
 */
#include "lib/ui/app/main.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "lib/account/auth_provider.h"
#include "lib/account/windows_auth_service.h"
#include "lib/engine/engine_setup.h"
#include "lib/engine/xray_provider.h"
#include "lib/engine/xray_service_factory.h"
#include "lib/subscriptions/subscription_expiry_notification_service.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/providers/logs_provider.h"
#include "lib/ui/providers/theme_provider.h"
#include "lib/ui/screens/root_tabs_screen.h"
#include "lib/ui/theme/app_theme.h"
#include "lib/updater/app_updater.h"
#include "toolkit/async/stream.h"
#include "toolkit/async/timer.h"
#include "toolkit/material/material_app.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/provider.h"

namespace app {

using toolkit::BuildContext;
using toolkit::WidgetRef;

namespace {

// Starts the write and drops its Future, so plain callbacks and catch blocks, where co_await is
// not possible, can log too. The LogService has to outlive the write.
void logQuietly(LogService& log, const std::string& line) { toolkit::unawaited(log.log(line)); }

// With an error described as "x" and an empty `where`, the result is "Zone error: x\n(no trace)".
std::string zoneErrorLine(std::exception_ptr error, std::string_view where) {
  return "Zone error: " + describeError(error) + "\n" +
         (where.empty() ? std::string("(no trace)") : std::string(where));
}

}  // namespace

// The guarded scope of the whole run: every uncaught error and every printed line goes to the
// log. Put back as it was when the run ends.
class GuardedScope {
 public:
  // The previous reporter is read in the initializer list, before the body replaces it; the other
  // way round the destructor would put back this scope's own reporter.
  explicit GuardedScope(LogService& log)
      : log_(log),
        previous_(toolkit::currentUnhandledErrorReporter()),
        print_([&log](std::string_view line, const std::function<void(std::string_view)>& parent) {
          // Empty lines are kept out of the log but still reach the parent printer, so the console
          // output stays as it was.
          if (!line.empty()) logQuietly(log, std::string(line));
          parent(line);
        }) {
    // Replaces the earlier reporter without calling it: until the destructor runs, uncaught errors
    // go to the log only. The lambda refers to the LogService itself, which must therefore outlive
    // the scope.
    toolkit::setUnhandledErrorReporter(
        [&log](std::exception_ptr error, std::string_view where) { logQuietly(log, zoneErrorLine(error, where)); });
  }
  ~GuardedScope() { toolkit::setUnhandledErrorReporter(previous_); }

  // For errors that were caught and so never reach the unhandled-error reporter; they get the same
  // line format.
  void report(std::exception_ptr error, std::string_view where) { logQuietly(log_, zoneErrorLine(error, where)); }

 private:
  LogService& log_;
  toolkit::UnhandledErrorReporter previous_;
  toolkit::PrintZone print_;
};

// What the start changed globally, undone in reverse order of installation: the hooks, then the
// guarded scope, then the app log handler. The destructor resets the first two by hand because its
// body runs before members are destroyed, and the handler would otherwise be restored ahead of
// them.
struct ApplicationRun {
  explicit ApplicationRun(LogService& log) : log(log) {}
  ~ApplicationRun() {
    hooks.reset();
    scope.reset();
    if (routedAppLog) setAppLogHandler(previousAppLog);
  }
  LogService& log;
  std::optional<GuardedScope> scope;
  std::unique_ptr<LoggingHooks> hooks;
  // Tells "not rerouted" apart from "rerouted, and the previous handler was empty", since
  // previousAppLog is empty in both cases.
  bool routedAppLog = false;
  LogHandler previousAppLog;
};

LoggingHooks::LoggingHooks(LogService& log)
    : previousDebugPrint_(toolkit::debugPrintCallback()), previousOnError_(toolkit::FrameworkError::onError()) {
  // The earlier callback may be empty, so the default printer stands in for the chained call. The
  // member keeps the original value, empty or not, for the destructor to put back.
  toolkit::DebugPrintCallback remembered =
      previousDebugPrint_ ? previousDebugPrint_ : toolkit::DebugPrintCallback(&toolkit::debugPrintDefault);
  toolkit::debugPrintCallback() = [&log, remembered](const std::optional<std::string>& message,
                                                     std::optional<int> wrapWidth) {
    // A null or empty message is passed on but not logged.
    if (message && !message->empty()) logQuietly(log, *message);
    remembered(message, wrapWidth);
  };
  // Unlike the debug print hook, this one does not chain to the previous handler; it logs the
  // error and then dumps it to the console itself.
  toolkit::FrameworkError::onError() = [&log](const toolkit::FrameworkErrorDetails& details) {
    logQuietly(log, describe(details));
    toolkit::FrameworkError::dumpErrorToConsole(details, false);
  };
}

// Restores what the constructor found without checking who is installed now, so nested hooks must
// be destroyed in the reverse order of their creation.
LoggingHooks::~LoggingHooks() {
  toolkit::debugPrintCallback() = previousDebugPrint_;
  toolkit::FrameworkError::onError() = previousOnError_;
}

std::string LoggingHooks::describe(const toolkit::FrameworkErrorDetails& details) {
  std::string line = std::string(toolkit::FrameworkError::kName) + ": " + details.exceptionAsString();
  // An empty trace counts as none, so the line does not end in a bare line break.
  if (details.stack && !details.stack->empty()) line += "\n" + *details.stack;
  return line;
}

// The caller must keep the result: dropping it restores the previous callbacks at once.
std::unique_ptr<LoggingHooks> installLoggingHooks(LogService& log) { return std::make_unique<LoggingHooks>(log); }

namespace {

// The pointer is taken by value so that the coroutine's frame keeps Paths alive across the
// co_await below.
toolkit::Future<std::shared_ptr<platform::PreferenceStore>> openProductPreferences(
    std::shared_ptr<platform::Paths> paths) {
  auto store =
      co_await platform::FilePreferenceStore::openDefault(*paths, [](const std::string& line) { appLog(line); });
  co_return std::static_pointer_cast<platform::PreferenceStore>(store);
}

// Exists to own `paths` while the clean-up runs: the caller does not wait for it and may be gone
// before it ends.
toolkit::Future<void> cleanupLeftoversQuietly(std::shared_ptr<platform::Paths> paths) {
  co_await AppUpdater::cleanupLeftovers(*paths);
}

// Makes what the application keeps for the run over the preference store.
std::shared_ptr<AppServices> makeServices(AppEnvironment environment, std::shared_ptr<SharedPreferences> preferences,
                                          std::shared_ptr<platform::PreferenceStore> store) {
  auto services = std::make_shared<AppServices>();
  // From here on the environment is read through `services`, because the parameter has been moved
  // from.
  services->environment = std::move(environment);
  services->preferences = std::move(preferences);
  services->enginePorts = makeEnginePorts(services->environment.services, store);
  services->pluginChannel = makePluginChannel(services->environment.messenger);
  const platform::Services& os = services->environment.services;
  services->httpClient = os.makeHttpClient(platform::HttpClientOptions{});
  services->autostart = std::make_shared<WindowsAutostart>(*os.processes, *os.paths);
  const std::string backend = services->environment.backendBaseUrl;
  // The closures below copy the factory and the address instead of capturing `services`; they are
  // stored inside that object, and a shared pointer back to it would keep it alive for good.
  auto makeClient = os.makeHttpClient;
  services->news =
      std::make_shared<NewsService>(backend, [makeClient] { return makeClient(platform::HttpClientOptions{}); });
  // Only the update check replaces an empty address with its default here; the news and support
  // services receive the address as it is.
  services->updateCheck = std::make_shared<AppUpdateService>(
      *services->httpClient, backend.empty() ? AppUpdateService::defaultBackendBaseUrl() : backend);
  services->openSupportChat = [makeClient, backend] {
    return std::make_unique<SupportService>(makeClient(platform::HttpClientOptions{}), backend);
  };
  // A factory given by the environment wins; the standard one is built only when that is empty.
  services->makeUpdater = services->environment.makeUpdater;
  if (!services->makeUpdater) {
    services->makeUpdater = [http = services->httpClient, paths = os.paths, processes = os.processes] {
      return makeSharedUpdater(http, paths, processes);
    };
  }
  return services;
}

// Holds `run` by value through every suspension, then passes it to the root component, so the
// logging hooks survive the end of this coroutine.
toolkit::Future<void> startApplication(std::shared_ptr<ApplicationRun> run, AppEnvironment environment) {
  LogService& log = run->log;
  toolkit::WidgetsBinding& binding = toolkit::WidgetsBinding::instance();
  // Checked before anything is opened, since makeServices builds the plugin channel on the
  // messenger; main catches the exception and logs it.
  if (environment.messenger == nullptr) throw std::logic_error("The embedding gave no channel messenger");

  auto openStore = environment.openPreferences;
  if (!openStore) {
    auto paths = environment.services.paths;
    openStore = [paths] { return openProductPreferences(paths); };
  }
  auto preferences = std::make_shared<SharedPreferences>(openStore);
  const toolkit::Locale platformLocale = environment.platformLocale;
  auto locale = std::make_shared<LocaleProvider>(
      preferences, [platformLocale] { return platformLocale; },
      [&log](const std::string& line) { logQuietly(log, line); });

  try {
    co_await log.init();
  } catch (...) {
    // The run goes on with its log in memory, also written to standard error.
    const std::string failure = describeError(std::current_exception());
    log.useMemoryOnly([](const std::string& entry) {
      std::fprintf(stderr, "%s\n", entry.c_str());
      std::fflush(stderr);
    });
    // Logged after the switch to memory, so that the reason for the failure goes to the log that
    // works.
    logQuietly(log, "The log file cannot be used, logging to memory: " + failure);
  }

  try {
    co_await locale->init();
  } catch (...) {
    // Leaves the locale provider with a usable language before the first build reads it.
    locale->useDetectedLocale();
    logQuietly(log,
               "The stored language could not be read, using the system's: " + describeError(std::current_exception()));
  }

  std::shared_ptr<platform::PreferenceStore> store;
  try {
    // One store serves everybody: the engine's ports get it directly, the account code through
    // preferenceStore().
    store = co_await preferences->getInstance();
  } catch (...) {
    logQuietly(log, "The preferences cannot be opened, this run keeps them in memory: " +
                        describeError(std::current_exception()));
    store = std::make_shared<platform::InMemoryPreferenceStore>();
    // Hands the same in-memory store to SharedPreferences. Without this the engine would write to
    // one store while the screens read another, so it has to come before makeServices.
    preferences->fallBackTo(store);
  }
  // Moves the environment away; the steps below must use services->environment.
  std::shared_ptr<AppServices> services = makeServices(std::move(environment), preferences, store);

  try {
    if (services->environment.initExpiryNotifications) {
      co_await services->environment.initExpiryNotifications();
    } else {
      co_await SubscriptionExpiryNotificationService::instance().init();
    }
  } catch (...) {
    // The reminder is not needed for the start.
    logQuietly(log, "The subscription's expiry reminder did not start: " + describeError(std::current_exception()));
  }

  // In place before runApp, so framework errors of the first build are logged as well. Being
  // installed last, the hooks are also the first to be undone.
  run->hooks = installLoggingHooks(log);

  if (services->environment.cleanupUpdateLeftovers) {
    toolkit::unawaited(services->environment.cleanupUpdateLeftovers());
  } else {
    // Not awaited, so the first frame does not wait for file clean-up.
    toolkit::unawaited(cleanupLeftoversQuietly(services->environment.services.paths));
  }

  binding.runApp(MyApp(log, locale, services, run));
}

// The end of the run: the VPN stopped (for at most kShutdownDisconnectLimit), the window
// closed, the process ended with code 0 kExitDelay later. Nothing here fails.
toolkit::Future<void> shutdownApp(std::shared_ptr<XrayProvider> xray, std::function<void()> closeApplication,
                                  std::function<void(int)> exitProcess, LogHandler log) {
  // Null when the shutdown comes before the connection state was made; then there is nothing to
  // stop. Otherwise the by-value pointer keeps that object alive during the wait, even if the root
  // component goes.
  if (xray) {
    try {
      co_await toolkit::withTimeout(xray->disconnect(), kShutdownDisconnectLimit);
    } catch (const toolkit::TimeoutException&) {
      if (log) log("The VPN did not stop in time; closing anyway");
    } catch (...) {
      if (log) log("Stopping the VPN failed; closing anyway: " + describeError(std::current_exception()));
    }
  }
  try {
    if (closeApplication) closeApplication();
  } catch (...) {
    if (log) log("Closing the window failed: " + describeError(std::current_exception()));
  }
  // Armed even when stopping or closing failed, so the process still ends. With the disconnect
  // limit used up, the exit comes about 5000 + 300 = 5300 Duration units after the start of the
  // shutdown. The callback copies exitProcess because this coroutine has finished by then.
  toolkit::Timer::oneShot(kExitDelay, [exitProcess] {
    if (exitProcess) exitProcess(0);
  });
}

// The account state's sync: the account's subscription imported into the connection state. An
// import that stored nothing fails, so the account state does not take the address as synced.
toolkit::Future<void> importSubscription(XrayProvider* connection, std::string link) {
  const EngineOutcome outcome = co_await connection->importSubscriptionFromLink(std::move(link));
  // Turns the outcome into an exception, the form in which the sync callback reports failure; an
  // empty error text gets a general one.
  if (!outcome.ok) throw std::runtime_error(outcome.error.empty() ? "nothing was imported" : outcome.error);
}

// Stops the connection of a root component that went away, then lets the state object go.
toolkit::Future<void> disconnectAndRelease(std::shared_ptr<XrayProvider> xray) {
  try {
    // No time limit here, unlike shutdownApp: dispose() waits until the disconnect has ended,
    // whether it succeeded or threw.
    co_await xray->disconnect();
  } catch (...) {
    appLog("Stopping the connection of a closed view failed: " + describeError(std::current_exception()));
  }
  xray->dispose();
}

// Owns the shared state objects. The provider closures create each one once and return the same
// object on later calls, so a rebuild does not lose a running connection or the account state.
class MyAppState : public toolkit::State<MyApp>, public toolkit::WidgetsBindingObserver {
 public:
  void initState() override {
    toolkit::WidgetsBinding& binding = toolkit::WidgetsBinding::instance();
    binding.addObserver(this);
    // The window went for good during the start: nothing runs yet that must stop first.
    if (binding.lifecycleState() == toolkit::AppLifecycleState::detached) shutDown();
  }

  void dispose() override {
    // The connection is not disposed here like the others, because it must first disconnect; the
    // coroutine takes its own reference and disposes it afterwards.
    if (xray_) toolkit::unawaited(disconnectAndRelease(xray_));
    // The binding may already be gone when the tree is torn down, hence maybeInstance().
    if (auto* binding = toolkit::WidgetsBinding::maybeInstance()) binding->removeObserver(this);
    if (auth_) auth_->dispose();
    if (logs_) logs_->dispose();
    if (theme_) theme_->dispose();
  }

  void didChangeAppLifecycleState(toolkit::AppLifecycleState state) override {
    if (state == toolkit::AppLifecycleState::detached && mounted()) shutDown();
  }

  // The connection and account states exist from the first frame on (the home and profile
  // tabs read them at once); the others are made on their first lookup.
  WidgetRef build(BuildContext&) override {
    LogService& log = widget().logService;
    std::shared_ptr<AppServices> services = widget().services;
    LogHandler logLine = [&log](const std::string& line) { logQuietly(log, line); };
    return toolkit::MultiProvider(
        {
            toolkit::Provider<LogService>::value(log),
            toolkit::Provider<LogsProvider>([this, &log](BuildContext&) {
              if (!logs_) logs_ = std::make_shared<LogsProvider>(log);
              return logs_;
            }),
            toolkit::Provider<XrayProvider>(
                [this, services](BuildContext&) {
                  if (!xray_) {
                    auto service = XrayServiceFactory::create(services->pluginChannel, services->enginePorts);
                    xray_ = std::make_shared<XrayProvider>(service, services->enginePorts);
                  }
                  return xray_;
                },
                {}, /*lazy=*/false),
            toolkit::Provider<LocaleProvider>::value(*widget().localeProvider),
            toolkit::ProxyProvider<AuthProvider, XrayProvider, LocaleProvider>(
                [this, services, logLine](BuildContext&) {
                  if (!auth_) {
                    const AppEnvironment& environment = services->environment;
                    std::shared_ptr<WindowsAuthService> authService =
                        environment.makeAuthService
                            ? environment.makeAuthService(services->preferenceStore(), environment.services)
                            : createWindowsAuthService(services->preferenceStore(), environment.services,
                                                       environment.backendBaseUrl);
                    auth_ = std::make_shared<AuthProvider>(authService, services->preferenceStore(),
                                                           environment.services.dataProtection, logLine);
                    toolkit::unawaited(auth_->bootstrap());
                  }
                  return auth_;
                },
                [](BuildContext&, XrayProvider& xray, LocaleProvider& locale, std::shared_ptr<AuthProvider> previous) {
                  // The callback keeps a bare pointer and is set anew on each update, so it
                  // follows the XrayProvider passed in. The account state itself is returned
                  // unchanged.
                  XrayProvider* connection = &xray;
                  previous->subscriptionSyncCallback = [connection](std::string link) {
                    return importSubscription(connection, std::move(link));
                  };
                  // Without a chosen locale the account state gets no preferred language; with ru
                  // and RU it gets "ru", as the country is dropped.
                  const std::optional<toolkit::Locale>& current = locale.locale();
                  previous->setPreferredLanguageCode(current ? std::optional<std::string>(current->languageCode)
                                                             : std::nullopt);
                  return previous;
                },
                {}, /*lazy=*/false),
            toolkit::Provider<ThemeProvider>([this, services, logLine](BuildContext&) {
              if (!theme_) theme_ = std::make_shared<ThemeProvider>(services->preferences, logLine);
              return theme_;
            }),
            toolkit::Provider<AppServices>::value(*services),
        },
        toolkit::Builder([services](BuildContext& context) -> WidgetRef {
          // Read through the Builder's context, which lies below the providers; the context of the
          // outer build lies above them and could not find these objects.
          ThemeProvider& theme = context.watch<ThemeProvider>();
          LocaleProvider& locale = context.watch<LocaleProvider>();
          return DeepLinkHost(toolkit::MaterialApp({
              .onGenerateTitle = [](BuildContext& inner) { return AppLocalizations::of(inner).tr("app.title"); },
              .theme = AppTheme::lightTheme(),
              .darkTheme = AppTheme::darkTheme(),
              .themeMode = theme.mode(),
              .themeAnimationDuration = toolkit::Duration(200),
              .locale = locale.locale(),
              .platformLocale = services->environment.platformLocale,
              .supportedLocales = LocaleProvider::supportedLocales(),
              .localizationsDelegates = {AppLocalizations::delegate()},
              .home = [](BuildContext&) -> WidgetRef { return RootTabsScreen(); },
          }));
        }));
  }

 private:
  void shutDown() {
    const AppEnvironment& environment = widget().services->environment;
    LogService& log = widget().logService;
    toolkit::unawaited(shutdownApp(xray_, environment.closeApplication, environment.exitProcess,
                                   [&log](const std::string& line) { logQuietly(log, line); }));
  }

  // Each stays null until its provider is first asked for it, so dispose and shutDown must allow
  // for null.
  std::shared_ptr<LogsProvider> logs_;
  std::shared_ptr<XrayProvider> xray_;
  std::shared_ptr<AuthProvider> auth_;
  std::shared_ptr<ThemeProvider> theme_;
};

class DeepLinkHostState : public toolkit::State<DeepLinkHost> {
 public:
  void dispose() override {
    if (subscription_) subscription_->cancel();
  }
  WidgetRef build(BuildContext&) override { return widget().child; }

 private:
  std::optional<toolkit::StreamSubscription> subscription_;
};

}  // namespace

// Inside the initializers the names mean the parameters, so std::move empties those and not the
// members. The log is kept by reference and must outlive the component.
MyApp::MyApp(LogService& logService, std::shared_ptr<LocaleProvider> localeProvider,
             std::shared_ptr<AppServices> services, std::shared_ptr<ApplicationRun> run)
    : logService(logService),
      localeProvider(std::move(localeProvider)),
      services(std::move(services)),
      run(std::move(run)) {}

std::unique_ptr<toolkit::StateBase> MyApp::createState() const { return std::make_unique<MyAppState>(); }

std::unique_ptr<toolkit::StateBase> DeepLinkHost::createState() const { return std::make_unique<DeepLinkHostState>(); }

toolkit::Future<void> main(AppEnvironment environment) {
  LogService& log = environment.log != nullptr ? *environment.log : LogService::instance();
  auto run = std::make_shared<ApplicationRun>(log);
  if (environment.log != nullptr) {
    // Done only for a log supplied by the environment; with the shared instance the app log
    // handler stays untouched.
    run->previousAppLog = setAppLogHandler([&log](const std::string& line) { logQuietly(log, line); });
    run->routedAppLog = true;
  }
  // Opened before startApplication, so that lines printed and errors left uncaught during the
  // start are already captured.
  run->scope.emplace(log);
  try {
    co_await startApplication(run, std::move(environment));
  } catch (...) {
    // `run` is still valid because startApplication received a copy of the pointer, not the only
    // one.
    run->scope->report(std::current_exception(), "the start of the application");
  }
}

}  // namespace app
