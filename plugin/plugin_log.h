// The sequences' log lines as native logger lines.
#pragma once

#include "plugin/step_log.h"

namespace quorvel {

const StepLog& PluginLog();

}  // namespace quorvel
