// The privacy policy: five sections of text. Opened from the about page and the profile tab.
#pragma once

#include "toolkit/widgets/framework.h"

namespace app {

class PrivacyPolicyScreen : public toolkit::StatelessWidget {
 public:
  explicit PrivacyPolicyScreen(toolkit::Key key = {}) : StatelessWidget(std::move(key)) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
};

}  // namespace app
