// Every stored subscription as a card: make one active (button or long press), download it again,
// delete it after a confirmation, open its details; add one by its address or a configuration.
// Pushed without arguments by the home tab's add sheet and empty state and by the profile tab.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/engine/xray_provider.h"
#include "lib/subscriptions/subscription.h"
#include "lib/ui/l10n/app_localizations.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/text_field.h"
#include "toolkit/widgets/framework.h"

namespace app {

// The date form of the subscription screens, in English: "December 05, 2026" (Russian:
// "5 декабря 2026").
inline constexpr char kSubscriptionDatePattern[] = "MMMM dd, yyyy";
// An update time in that form with the time of day, of the value as it is held (local or UTC;
// nothing is converted): "December 05, 2026 09:07", "5 декабря 2026, 09:07".
std::string formatSubscriptionDate(const AppLocalizations& l10n, const DateTime& value);

class SubscriptionScreen : public toolkit::StatefulWidget {
 public:
  explicit SubscriptionScreen(toolkit::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class SubscriptionScreenState : public toolkit::State<SubscriptionScreen> {
 public:
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  // The sheet with the two ways to add: by address, or a configuration.
  void showAddMenu();
  void showAddSubscriptionDialog();

 private:
  // The failure's text for the dialog; empty when the add stored the subscription.
  toolkit::Future<std::string> addFromDialog(std::shared_ptr<toolkit::Route> dialog, std::string address);
  // A card's update or removal that failed is told in place of the list, until OK.
  enum class Action { update, removal };
  toolkit::Future<void> tellActionFailure(toolkit::LifetimeToken alive, toolkit::Future<EngineOutcome> action,
                                          Action kind);
  void dismissActionFailure();

  // Kept across openings of the address dialog; emptied only after an add that stored something.
  toolkit::GlobalKey formKey_{"subscription-address-form"};
  std::shared_ptr<toolkit::TextEditingController> addressController_ = std::make_shared<toolkit::TextEditingController>();
  // The failure of this screen's own last action (the connection state's errors of other
  // screens are theirs to tell): its text, and the connection state's text of it.
  struct ActionFailure {
    std::string text;
    std::string engineError;
  };
  std::optional<ActionFailure> actionFailure_;
};

// One subscription's card. `onUpdate` and `onDelete` start the download and the removal.
class SubscriptionListItem : public toolkit::StatefulWidget {
 public:
  SubscriptionListItem(Subscription subscription, std::function<void()> onUpdate, std::function<void()> onDelete,
                       toolkit::Key key = {})
      : StatefulWidget(std::move(key)),
        subscription(std::move(subscription)),
        onUpdate(std::move(onUpdate)),
        onDelete(std::move(onDelete)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;

  Subscription subscription;
  std::function<void()> onUpdate;
  std::function<void()> onDelete;
};

}  // namespace app
