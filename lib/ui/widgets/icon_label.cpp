#include "lib/ui/widgets/icon_label.h"

namespace app {

using namespace toolkit;

WidgetRef iconLabel(IconData icon, std::string label, double iconSize) {
  return Row({Icon(std::move(icon), iconSize),
              // A label a little too long for a narrow button is drawn smaller rather than cut.
              Flexible(FittedBox(Text(std::move(label), {.maxLines = 1}), BoxFit::scaleDown))},
             {.mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min, .spacing = 8});
}

}  // namespace app
