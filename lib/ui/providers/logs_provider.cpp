/*
 * Mirrors the application log for its viewer: load() copies the existing lines, then each stream
 * event replaces the whole copy.
 */
#include "lib/ui/providers/logs_provider.h"

namespace app {

LogsProvider::LogsProvider(LogService& log) : log_(log) { toolkit::unawaited(load()); }

LogsProvider::~LogsProvider() { subscription_.cancel(); }

toolkit::Future<void> LogsProvider::load() {
  co_await log_.init();
  // dispose() may have run during the wait; subscribing now would come after its cancel().
  if (disposed_) co_return;
  logs_ = log_.logs();
  notifyListeners();
  subscription_ = log_.logStream().listen([this](const std::vector<std::string>& lines) {
    logs_ = lines;
    notifyListeners();
  });
}

void LogsProvider::dispose() {
  disposed_ = true;
  subscription_.cancel();
  ChangeNotifier::dispose();
}

}  // namespace app
