// How long a message bar that tells a failure stays: its reason may take two lines, and there
// is nothing to press to keep it.
#pragma once

#include "toolkit/async/timer.h"

namespace app {

inline constexpr toolkit::Duration kFailureMessageDuration{8000};

}  // namespace app
