// The Settings tab's root screen. For now: the tab's title, the language entry and the theme
// button; the settings screen itself replaces this.
#pragma once

#include "toolkit/widgets/framework.h"

namespace app {

class SettingsScreen : public toolkit::StatelessWidget {
 public:
  SettingsScreen() = default;
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
};

}  // namespace app
