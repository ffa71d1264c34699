// The settings tab's advertising filter: the preference "disable_ads" (missing means on), which
// the connection engine reads at every start; a change restarts a running connection.
#pragma once

#include <optional>
#include <string>

#include "toolkit/widgets/framework.h"

namespace app {

inline constexpr char kDisableAdsPreference[] = "disable_ads";

class DisableAdsSettingCard : public toolkit::StatefulWidget {
 public:
  DisableAdsSettingCard() : toolkit::StatefulWidget(toolkit::Key("settings-disable-ads")) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class DisableAdsSettingCardState : public toolkit::State<DisableAdsSettingCard> {
 public:
  void initState() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  bool value() const { return value_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  toolkit::Future<void> load();
  toolkit::Future<void> setValue(bool value);

  bool loading_ = true;
  bool saving_ = false;
  bool value_ = true;
  std::optional<std::string> error_;
};

}  // namespace app
