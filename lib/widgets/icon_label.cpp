/*
 * Sets an icon and a one-line label side by side, no wider than needed; text that does not fit
 * ends in an ellipsis.
 */
#include "lib/widgets/icon_label.h"

namespace app {

using namespace toolkit;

WidgetRef iconLabel(IconData icon, std::string label, double iconSize) {
  return Row({Icon(std::move(icon), iconSize),
              Flexible(Text(std::move(label), {.maxLines = 1, .overflow = TextOverflow::ellipsis}))},
             {.mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min, .spacing = 8});
}

}  // namespace app
