#include "plugin/plugin_log.h"

namespace quorvel {

const StepLog& PluginLog() {
  static const StepLog log([](int, const std::string&) {});
  return log;
}

}  // namespace quorvel
