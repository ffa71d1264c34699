/*
 * Caught errors go to a replaceable handler or, when none is set, to the console through
 * debugPrint. One atomic counter, shared by all threads, decides whether an error is printed in
 * full or as a single line. Resetting it makes the next error print in full again.
 */
#include "toolkit/foundation/framework_error.h"

#include <atomic>
#include <cctype>

#include "toolkit/foundation/print.h"

namespace toolkit {
namespace {

std::atomic<int> g_shown{0};

std::string upper(std::string text) {
  // The cast matters: toupper is undefined for negative char values.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string FrameworkErrorDetails::exceptionAsString() const {
  if (!exception) return "unknown error";
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

FrameworkError::Handler& FrameworkError::onError() {
  static Handler handler;
  return handler;
}

void FrameworkError::reportError(const FrameworkErrorDetails& details) {
  // Works on a copy, so a handler may replace onError() while it runs.
  const Handler handler = onError();
  if (handler) {
    handler(details);
  } else {
    presentError(details);
  }
}

void FrameworkError::presentError(const FrameworkErrorDetails& details) { dumpErrorToConsole(details, false); }

void FrameworkError::dumpErrorToConsole(const FrameworkErrorDetails& details, bool forceReport) {
  if (details.silent && !forceReport) return;
  // Silent errors have already returned and do not count, but a forced report does, so an ordinary
  // error after it gets the short form.
  if (g_shown++ > 0 && !forceReport) {
    debugPrint("Another exception was thrown: " + details.exceptionAsString());
    return;
  }
  std::string text = "=== Exception caught by the " + upper(details.library.empty() ? "framework" : details.library) +
                     " ===\nThe following error was thrown" +
                     (details.context.empty() ? std::string() : " " + details.context) + ":\n" +
                     details.exceptionAsString();
  if (details.stack && !details.stack->empty()) text += "\n" + *details.stack;
  debugPrint(text);
}

void FrameworkError::resetErrorCount() { g_shown = 0; }

}  // namespace toolkit
