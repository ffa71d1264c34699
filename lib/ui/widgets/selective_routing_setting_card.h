// The settings tab's selective-routing card: the runner's flag, written back together with the
// DNS addresses and MTU read afresh just before, then re-applied to a running connection.
#pragma once

#include <optional>
#include <string>

#include "lib/engine/tun_settings_values.h"
#include "toolkit/widgets/framework.h"

namespace app {

class SelectiveRoutingSettingCard : public toolkit::StatefulWidget {
 public:
  // `singBox`: the connection state's tunnel client is sing-box.
  explicit SelectiveRoutingSettingCard(bool singBox)
      : toolkit::StatefulWidget(toolkit::Key("settings-selective-routing")), singBox(singBox) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
  bool singBox;
};

class SelectiveRoutingSettingCardState : public toolkit::State<SelectiveRoutingSettingCard> {
 public:
  void initState() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  const TunSettingsValues& values() const { return values_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  toolkit::Future<void> loadSetting();
  toolkit::Future<void> setValue(bool value);

  bool loading_ = true;
  bool saving_ = false;
  TunSettingsValues values_;
  std::optional<std::string> error_;
};

}  // namespace app
