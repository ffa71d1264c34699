// A button's content: an icon before a one-line label, centred; both take the button's colour.
// A label wider than the button is scaled down to fit.
#pragma once

#include <string>

#include "toolkit/widgets/basic.h"

namespace app {

toolkit::WidgetRef iconLabel(toolkit::IconData icon, std::string label, double iconSize = 18);

}  // namespace app
