// Installs a newer version from inside the application with an updater the application's
// services make: downloads it with a progress bar, runs the caller's callback (the home screen
// stops the VPN), starts the update script or the installer and ends the application so that its
// files can be replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lib/ui/l10n/app_localizations.h"
#include "lib/updater/app_update_info.h"
#include "lib/updater/app_updater.h"
#include "toolkit/widgets/framework.h"

namespace app {

// "5.0" for 5,242,880 bytes: mebibytes with one decimal, in the interface's language ("5,0").
std::string megabytesText(const AppLocalizations& l10n, int64_t bytes);

class UpdateDialog : public toolkit::StatefulWidget {
 public:
  using BeforeInstall = std::function<toolkit::Future<void>()>;

  UpdateDialog(AppUpdateInfo info, BeforeInstall beforeInstall)
      : StatefulWidget(toolkit::Key("update-dialog")), info(std::move(info)), beforeInstall(std::move(beforeInstall)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;

  // Shown as a modal dialog that a tap outside does not close; completes when it closes.
  static toolkit::Future<void> show(toolkit::BuildContext& context, BeforeInstall beforeInstall, AppUpdateInfo info);

  AppUpdateInfo info;
  BeforeInstall beforeInstall;
};

class UpdateDialogState : public toolkit::State<UpdateDialog> {
 public:
  enum class Stage { downloading, installing, failed };

  void initState() override;
  void dispose() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  Stage stage() const { return stage_; }
  int64_t received() const { return received_; }
  int64_t total() const { return total_; }

 private:
  toolkit::Future<void> run();
  toolkit::Future<void> openSite();

  std::shared_ptr<AppUpdater> updater_;
  Stage stage_ = Stage::downloading;
  int64_t received_ = 0;
  int64_t total_ = 0;
};

}  // namespace app
