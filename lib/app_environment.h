// What the embedding hands the application for the whole run: the OS services, the channels to
// the native plugin and the few things only the platform knows. Tests fill it with fakes.
#pragma once

#include <functional>
#include <memory>

#include "platform/services.h"
#include "toolkit/channels/binary_messenger.h"
#include "toolkit/material/localizations.h"

namespace app {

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
};

}  // namespace app
