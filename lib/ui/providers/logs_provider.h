// The log viewer's state: the lines of the application log, kept current through its stream.
#pragma once

#include <string>
#include <vector>

#include "lib/utils/log_service.h"
#include "toolkit/async/future.h"
#include "toolkit/async/stream.h"
#include "toolkit/foundation/change_notifier.h"

namespace app {

class LogsProvider : public toolkit::ChangeNotifier {
 public:
  // Starts the first load without waiting for it; its failure goes to the unhandled-error hook.
  explicit LogsProvider(LogService& log);
  ~LogsProvider() override;

  const std::vector<std::string>& logs() const { return logs_; }
  // The new lines reach logs() through the stream.
  toolkit::Future<void> reload() { return log_.reload(); }
  toolkit::Future<void> clear() { return log_.clear(); }
  void dispose() override;

 private:
  toolkit::Future<void> load();

  LogService& log_;
  toolkit::StreamSubscription subscription_;
  bool disposed_ = false;
  std::vector<std::string> logs_;
};

}  // namespace app
