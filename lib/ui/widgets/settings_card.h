// The card every entry of the settings tab sits in.
#pragma once

#include "toolkit/material/list_tile.h"

namespace app {

inline toolkit::WidgetRef settingsCard(toolkit::WidgetRef child) {
  return toolkit::Card({.child = std::move(child), .margin = toolkit::EdgeInsets{}});
}

}  // namespace app
