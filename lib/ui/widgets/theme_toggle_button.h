// The app bar's theme button: a sun while the theme in force is dark ("Light"), else a moon
// ("Dark"); a press toggles the theme mode.
#pragma once

#include "toolkit/widgets/framework.h"

namespace app {

class ThemeToggleButton : public toolkit::StatelessWidget {
 public:
  // `confirmSaved`: once the mode is stored, "settings.saved" shows in a message bar.
  explicit ThemeToggleButton(bool confirmSaved = false) : confirmSaved(confirmSaved) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
  bool confirmSaved;
};

}  // namespace app
