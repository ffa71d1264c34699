// A stand-in root screen of a tab: the tab's title on the page, an optional app-bar button at
// its left and anything placed below the title.
#pragma once

#include <string>

#include "toolkit/widgets/framework.h"

namespace app {

class TabTitlePage : public toolkit::StatelessWidget {
 public:
  explicit TabTitlePage(std::string titleKey, toolkit::WidgetRef leading = {}, toolkit::Widgets below = {})
      : titleKey(std::move(titleKey)), leading(std::move(leading)), below(std::move(below)) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;

  std::string titleKey;
  toolkit::WidgetRef leading;
  toolkit::Widgets below;
};

}  // namespace app
