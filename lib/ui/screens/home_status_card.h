// The card at the top of the home tab that sums up the active subscription's figures: time
// left, traffic used and its limit, a bar of the traffic, and since when it is inactive.
#pragma once

#include "lib/subscriptions/subscription.h"
#include "toolkit/widgets/framework.h"

namespace app {

class SubscriptionStatusBar : public toolkit::StatelessWidget {
 public:
  explicit SubscriptionStatusBar(SubscriptionInfo info)
      : StatelessWidget(toolkit::Key("subscription-status")), info(std::move(info)) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;

  SubscriptionInfo info;
};

}  // namespace app
