// Errors the framework catches itself (a widget whose build failed, a failing post-frame
// callback): reported to one replaceable handler, which by default presents them on the console.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace toolkit {

struct FrameworkErrorDetails {
  std::exception_ptr exception;
  // A trace of where it was thrown, when the reporter has one.
  std::optional<std::string> stack;
  std::string library;  // "widgets library", "scheduler library"
  std::string context;  // "while building HomeScreen"
  bool silent = false;  // an expected error: the console shows it only when forced

  // The exception's message ("unknown error" for one that is no std::exception).
  std::string exceptionAsString() const;
};

class FrameworkError {
 public:
  // The name in front of ": " where such errors are logged.
  static constexpr const char* kName = "FrameworkError";
  using Handler = std::function<void(const FrameworkErrorDetails& details)>;

  // The handler in place; assign to replace it (empty: presentError).
  static Handler& onError();
  static void reportError(const FrameworkErrorDetails& details);
  // The default way: dumpErrorToConsole without forcing.
  static void presentError(const FrameworkErrorDetails& details);
  // Through debugPrint: the first error in full, later ones in one line each. Silent errors
  // only when forced.
  static void dumpErrorToConsole(const FrameworkErrorDetails& details, bool forceReport = false);
  // Forgets that an error was shown, so the next one is shown in full again.
  static void resetErrorCount();
};

}  // namespace toolkit
