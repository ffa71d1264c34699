// The referral ("partner") programme: the account's referral link with a copy button, the
// referral figures and balances in rubles, spending the balance on subscription days and asking
// for a payout. Everything shown comes from the signed-in account; rebuilt whenever the account
// state notifies.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "toolkit/async/future.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/text_editing.h"

namespace app {

class PartnerProgramScreen : public toolkit::StatefulWidget {
 public:
  PartnerProgramScreen() = default;
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class PartnerProgramScreenState : public toolkit::State<PartnerProgramScreen> {
 public:
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  // The payout dialog's choices, kept from one opening to the next while the page lives.
  const std::string& payoutMethod() const { return payoutMethod_; }
  void setPayoutMethod(std::optional<std::string> method) { payoutMethod_ = method.value_or("sbp"); }
  struct PayoutFields {
    toolkit::TextEditingController details;
    toolkit::TextEditingController bank;
  };
  toolkit::TextEditingController& details() { return payoutFields_->details; }
  toolkit::TextEditingController& bank() { return payoutFields_->bank; }
  // Shared with the open dialog, whose fields may go after the page.
  std::shared_ptr<PayoutFields> payoutFields() const { return payoutFields_; }
  // Whether a money action (buy days, payout) runs; a second one is not started meanwhile.
  bool moneyActionRunning() const { return moneyActionRunning_; }
  // The payout request of the dialog; closes it (while open) and reports the result.
  toolkit::Future<void> submitWithdraw(toolkit::LifetimeToken dialogAlive, toolkit::BuildContext* dialog);

 private:
  toolkit::WidgetRef linkCard(toolkit::BuildContext& context);
  toolkit::WidgetRef statsCard(toolkit::BuildContext& context);
  toolkit::Future<void> copyReferralLink();
  toolkit::Future<void> spend(int64_t days);
  toolkit::Future<void> openWithdraw();
  void showMessage(const std::string& key);
  void setMoneyActionRunning(bool running);

  std::string payoutMethod_ = "sbp";
  std::shared_ptr<PayoutFields> payoutFields_ = std::make_shared<PayoutFields>();
  bool moneyActionRunning_ = false;
};

}  // namespace app
