// The settings tab's start-up switches: start at log-on (the scheduled task) and connecting
// automatically at start (the connection state's flag).
#pragma once

#include "toolkit/widgets/framework.h"

namespace app {

class XrayProvider;

class WindowsStartupSettingsCard : public toolkit::StatefulWidget {
 public:
  WindowsStartupSettingsCard() : toolkit::StatefulWidget(toolkit::Key("settings-startup")) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class WindowsStartupSettingsCardState : public toolkit::State<WindowsStartupSettingsCard> {
 public:
  // The first query waits until the card's tab is shown.
  void didChangeDependencies() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  bool enabled() const { return enabled_; }
  bool busy() const { return busy_; }

 private:
  toolkit::Future<void> load();
  toolkit::Future<void> setAutostart(bool enabled);
  toolkit::Future<void> setAutoConnect(XrayProvider& provider, bool enabled);

  bool enabled_ = false;
  bool busy_ = true;
  bool asked_ = false;
};

}  // namespace app
