// The Profile tab's root screen. For now it shows the tab's title; the screen itself replaces this.
#pragma once

#include "toolkit/widgets/framework.h"

namespace app {

class ProfileScreen : public toolkit::StatelessWidget {
 public:
  ProfileScreen() = default;
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
};

}  // namespace app
