// The Home tab's root screen. For now it shows the tab's title; the screen itself replaces this.
#pragma once

#include "toolkit/widgets/framework.h"

namespace app {

class HomeScreen : public toolkit::StatelessWidget {
 public:
  HomeScreen() = default;
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
};

}  // namespace app
