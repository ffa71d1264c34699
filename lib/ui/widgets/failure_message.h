// How long a message bar that tells a failure stays: its reason may take two lines, and there
// is nothing to press to keep it.
#pragma once

#include "toolkit/async/timer.h"
#include "toolkit/material/scaffold.h"

namespace app {

inline constexpr toolkit::Duration kFailureMessageDuration{8000};

// How long a message bar of `kind` stays: a failure longer than the rest.
inline toolkit::Duration messageDuration(toolkit::SnackBarKind kind) {
  return kind == toolkit::SnackBarKind::failure ? kFailureMessageDuration : toolkit::SnackBarDurations::standard;
}

}  // namespace app
