// The refund policy: an introduction, three sections and the contact card with the support
// mail (without a mail set, the request goes to the service's support and there is no card).
// Opened from the about page and the profile tab.
#pragma once

#include "lib/ui/screens/legal_page.h"
#include "toolkit/widgets/framework.h"

namespace app {

class RefundPolicyScreen : public toolkit::StatelessWidget {
 public:
  explicit RefundPolicyScreen(LegalNames names = LegalNames::fromBuild(), toolkit::Key key = {})
      : StatelessWidget(std::move(key)), names(std::move(names)) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
  LegalNames names;
};

}  // namespace app
