/*
 * Hands step messages to the process-wide logger through one shared StepLog.
 */
#include "plugin/plugin_log.h"

#include "plugin/logger.h"

namespace quorvel {

const StepLog& PluginLog() {
  static const StepLog log(
      [](int level, const std::string& message) { Logger::Instance().Log(level, message); });
  return log;
}

}  // namespace quorvel
