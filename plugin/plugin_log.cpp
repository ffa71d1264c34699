#include "plugin/plugin_log.h"

#include <cstdio>
#include <cstdlib>

namespace quorvel {

const StepLog& PluginLog() {
  static const StepLog log([](int level, const std::string& message) {
    if (std::getenv("QUORVEL_LOG_STDERR")) std::fprintf(stderr, "[%d] %s\n", level, message.c_str());
  });
  return log;
}

}  // namespace quorvel
