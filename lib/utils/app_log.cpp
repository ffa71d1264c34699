/*
 * Keeps one process-wide log handler behind a mutex and hands it the messages.
 */
#include "lib/utils/app_log.h"

#include <mutex>

namespace app {
namespace {

std::mutex& handlerMutex() {
  static std::mutex mutex;
  return mutex;
}

LogHandler& currentHandler() {
  static LogHandler handler;
  return handler;
}

}  // namespace

void appLog(const std::string& message) {
  LogHandler handler;
  {
    std::lock_guard lock(handlerMutex());
    handler = currentHandler();
  }
  // Called on a copy after the lock is released, so a handler may log or replace handlers itself.
  if (handler) handler(message);
}

LogHandler setAppLogHandler(LogHandler handler) {
  std::lock_guard lock(handlerMutex());
  std::swap(currentHandler(), handler);
  return handler;
}

}  // namespace app
