// The TUN settings page: the tunnel program (kept by the connection state), the two DNS fields
// and the MTU (kept by the runner), saved on their own 2 s after the last keystroke.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/engine/proxy_client.h"
#include "toolkit/async/future.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/text_editing.h"

namespace app {

class SettingsAutosave;

class TunSettingsScreen : public toolkit::StatelessWidget {
 public:
  TunSettingsScreen() : toolkit::StatelessWidget(toolkit::Key("tun-settings-screen")) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
};

class TunSettingsBody : public toolkit::StatefulWidget {
 public:
  TunSettingsBody() = default;
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class TunSettingsBodyState : public toolkit::State<TunSettingsBody> {
 public:
  TunSettingsBodyState();
  ~TunSettingsBodyState() override;
  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  bool loading() const { return loading_; }
  const std::optional<std::string>& loadError() const { return loadError_; }
  // What a save pass works on; it outlives the screen when leaving flushes a change.
  struct Draft;

 private:
  toolkit::Future<void> loadTunSettings();
  void onFieldChanged();
  toolkit::Future<void> selectProxyClient(ProxyClient client);
  SettingsAutosave& autosave();

  toolkit::TextEditingController primaryDns_, secondaryDns_, mtu_;
  bool loading_ = true;
  std::optional<std::string> loadError_;
  bool fileUnreadable_ = false;  // the settings file is there but could not be read
  std::shared_ptr<Draft> draft_;
  std::unique_ptr<SettingsAutosave> autosave_;
};

}  // namespace app
