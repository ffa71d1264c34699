// Everything stored about one subscription: name, address, update time and server count, the
// service's account figures, the traffic with its usage bar and a note on the servers. The title
// bar's button makes it the active subscription. Pushed by a tap on a subscription's card.
#pragma once

#include "lib/subscriptions/subscription.h"
#include "toolkit/widgets/framework.h"

namespace app {

class SubscriptionDetailsScreen : public toolkit::StatelessWidget {
 public:
  explicit SubscriptionDetailsScreen(Subscription subscription, toolkit::Key key = {})
      : StatelessWidget(std::move(key)), subscription(std::move(subscription)) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;

  // The values as given: a later update of the subscription shows at the next opening.
  Subscription subscription;
};

}  // namespace app
