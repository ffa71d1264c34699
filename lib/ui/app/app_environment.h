// What the embedding hands the application for the whole run: the OS services, the channels to
// the native plugin and the few things only the platform knows. Tests fill it with fakes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/preferences.h"
#include "platform/services.h"
#include "quorvel/build_settings.h"
#include "toolkit/async/future.h"
#include "toolkit/channels/binary_messenger.h"
#include "toolkit/material/localizations.h"

namespace app {

class AppUpdater;
class LogService;
class WindowsAuthService;

struct AppEnvironment {
  platform::Services services;
  // The channels to the native plugin ("xray_client_windows" and its events); lives for the run.
  toolkit::BinaryMessenger* messenger = nullptr;
  // The system's primary user-interface language.
  toolkit::Locale platformLocale{"en", ""};
  // Asks the platform to close the application's window for good (no hiding to the tray).
  std::function<void()> closeApplication;
  // Ends the process with this exit code.
  std::function<void(int)> exitProcess;
  // The backend's base address (also the service's web address): the build's setting; tests
  // point it at a fake backend.
  std::string backendBaseUrl = quorvel::build_settings::kBackendBaseUrl;
  // The emoji image service of the flags in server names: the build's setting; tests point it at
  // a fake one.
  std::string emojiServiceBase = quorvel::build_settings::kEmojiCdnBase;

  // What the application otherwise makes itself; tests put their own in. Empty: the product's.
  // The preference store (the file in the user's roaming application data).
  std::function<toolkit::Future<std::shared_ptr<platform::PreferenceStore>>()> openPreferences;
  // The application log (LogService::instance(), "quorvel.log" beside the executable); it must
  // outlive the run.
  LogService* log = nullptr;
  // The account service (the backend and Google client of the build's settings).
  std::function<std::shared_ptr<WindowsAuthService>(std::shared_ptr<platform::PreferenceStore> preferences,
                                                    const platform::Services& services)>
      makeAuthService;
  // The updater of an in-application update (over the application's HTTP client, from the
  // product's addresses only).
  std::function<std::shared_ptr<AppUpdater>()> makeUpdater;
  // The start of the expiry reminder and the removal of update leftovers.
  std::function<toolkit::Future<void>()> initExpiryNotifications;
  std::function<toolkit::Future<void>()> cleanupUpdateLeftovers;
};

}  // namespace app
