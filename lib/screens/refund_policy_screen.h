// The refund policy: an introduction, three sections and the contact card with the support
// mail. Opened from the about page and the profile tab.
#pragma once

#include "toolkit/widgets/framework.h"

namespace app {

class RefundPolicyScreen : public toolkit::StatelessWidget {
 public:
  explicit RefundPolicyScreen(toolkit::Key key = {}) : StatelessWidget(std::move(key)) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
};

}  // namespace app
