/*
 * Carries an update from download to installation while a modal dialog shows how far it has come.
 * Creating the state starts run(), which awaits the download, the caller's beforeInstall and the
 * installation in that order and moves stage_ along; build draws from stage_ and the byte counts.
 * Cancelling or disposing of the dialog cancels the updater, while other failures lead to the
 * failed stage, which offers the web page instead.
 */
#include "lib/ui/widgets/update_dialog.h"

#include <algorithm>

#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/l10n/local_formats.h"
#include "lib/updater/update_errors.h"
#include "lib/utils/app_log.h"
#include "lib/utils/external_link.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/theme.h"

namespace app {

using namespace toolkit;

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;
constexpr double kDialogWidth = 420;

}  // namespace

// Converts to double before dividing, so the fraction is kept: 1,572,864 bytes give 1.5.
std::string megabytesText(const AppLocalizations& l10n, int64_t bytes) {
  return localDecimal(l10n, double(bytes) / kBytesPerMegabyte, 1);
}

std::unique_ptr<StateBase> UpdateDialog::createState() const { return std::make_unique<UpdateDialogState>(); }

Future<void> UpdateDialog::show(BuildContext& context, BeforeInstall beforeInstall, AppUpdateInfo info) {
  UpdateDialog dialog(std::move(info), std::move(beforeInstall));
  // The builder holds its own copy of the widget, so the update's details and the callback are
  // there each time it is called.
  std::function<WidgetRef(BuildContext&)> builder = [dialog](BuildContext&) -> WidgetRef { return dialog; };
  DialogOptions modal{.barrierDismissible = false};
  co_await showDialog(context, builder, modal);
}

void UpdateDialogState::initState() {
  // run() uses updater_ from its first steps, so the updater must be made before it starts.
  updater_ = context().read<AppServices>().makeUpdater();
  unawaited(run());
}

// Stops the work however the dialog went away. After the Cancel button this is a second call, so
// cancel() has to bear being repeated.
void UpdateDialogState::dispose() { updater_->cancel(); }

Future<void> UpdateDialogState::run() {
  const LifetimeToken alive = lifetime();
  try {
    // The callback can arrive after the state has gone, when "this" is no longer valid. The token
    // is captured by value and must be asked first; only then may mounted() be called.
    AppUpdater::ProgressCallback progress = [this, alive](int64_t received, int64_t total) {
      if (!alive.alive() || !mounted()) return;
      setState([&] {
        received_ = received;
        total_ = total;
      });
    };
    Future<std::filesystem::path> downloading = updater_->download(widget().info, progress);
    // The download may run on for a moment after a cancel: its updater, with what that works
    // with, stays until it has ended.
    downloading.onComplete([keep = updater_](const Future<std::filesystem::path>&) {});
    const std::filesystem::path file = co_await whileMounted(downloading);
    setState([this] { stage_ = Stage::installing; });
    // The callback is optional. When given, it must finish before the installation starts, and if
    // it throws, nothing is installed.
    if (widget().beforeInstall) co_await whileMounted(widget().beforeInstall());
    co_await whileMounted(updater_->install(file));
    // Reached only after install() has completed without throwing. With no exitProcess set, the
    // application keeps running and the dialog stays in the installing stage.
    const auto& exitProcess = context().read<AppServices>().environment.exitProcess;
    if (exitProcess) exitProcess(0);
  } catch (const UpdateCancelled&) {
  } catch (...) {
    // A failure of the download, the callback or the installation ends in this one stage.
    // UpdateCancelled has its own empty handler above, so a cancel is not shown as a failure.
    if (mounted()) setState([this] { stage_ = Stage::failed; });
  }
}

Future<void> UpdateDialogState::openSite() {
  // The shared pointer is copied before the wait, so the launcher stays alive until the coroutine
  // has ended.
  std::shared_ptr<platform::UrlLauncher> launcher = context().read<AppServices>().platform().urlLauncher;
  try {
    co_await whileMounted(launchExternalUrl(launcher, widget().info.url));
  } catch (const CancelledException&) {
    // Passed on so that the pop below, which needs the context, is skipped; other failures are
    // logged and the dialog still closes.
    throw;
  } catch (...) {
    // A page that did not open is not told on the screen.
    appLog("Opening the update's page failed: " + describeError(std::current_exception()));
  }
  Navigator::of(context()).pop();
}

WidgetRef UpdateDialogState::build(BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  const AppLocalizations& l10n = AppLocalizations::of(context);
  Widgets content;
  Widgets actions;
  switch (stage_) {
    case Stage::downloading: {
      content.push_back(Text(l10n.tr("update.downloading")));
      std::optional<double> fraction;
      // A total below 1 means the size is not known: the fraction stays empty, the bar runs
      // without a value and the size text is left out. With 3 of 4 bytes received it is 0.75, and
      // more bytes than the total are held at 1.0.
      if (total_ >= 1) fraction = std::clamp(double(received_) / double(total_), 0.0, 1.0);
      content.push_back(ClipRRect(BorderRadius::circular(3),
                                  SizedBox({std::nullopt, 6.0,
                                            LinearProgressIndicator({.value = fraction,
                                                                     .color = theme.colorScheme.primary,
                                                                     .backgroundColor = theme.colorScheme.surfaceVariant,
                                                                     .key = Key("update-progress")})})));
      if (total_ >= 1) {
        TextStyle size = theme.textTheme.bodySmall;
        content.push_back(Text(l10n.tr("update.size", {{"received", megabytesText(l10n, received_)},
                                                       {"total", megabytesText(l10n, total_)}}),
                               {.style = size, .key = Key("update-size")}));
      }
      // The handler writes this->context() because build's parameter of the same name hides the
      // method.
      actions.push_back(TextButton({.onPressed =
                                        [this] {
                                          updater_->cancel();
                                          Navigator::of(this->context()).pop();
                                        },
                                    .child = Text(l10n.tr("general.cancel")),
                                    .key = Key("update-cancel")}));
      break;
    }
    // Adds no actions: together with the barrier that ignores taps, this leaves the user no button
    // to close the dialog while the installation is being started.
    case Stage::installing:
      content.push_back(Row({SizedBox({20.0, 20.0, CircularProgressIndicator({.strokeWidth = 2.5})}),
                             Expanded(Text(l10n.tr("update.installingWindows")))},
                            {.spacing = 16}));
      break;
    case Stage::failed:
      content.push_back(Text(l10n.tr("update.failed")));
      actions.push_back(TextButton({.onPressed = [this] { Navigator::of(this->context()).pop(); },
                                    .child = Text(l10n.tr("general.cancel")),
                                    .key = Key("update-close")}));
      // openSite() closes the dialog itself once the launch attempt is over, so the handler does
      // not pop.
      actions.push_back(FilledButton({.onPressed = [this] { unawaited(openSite()); },
                                      .child = Text(l10n.tr("update.openSite")),
                                      .key = Key("update-open-site")}));
      break;
  }
  return ConstrainedBox(BoxConstraints{0, kDialogWidth, 0, kInfinity},
                        AlertDialog({.title = Text(l10n.tr("update.title", {{"version", widget().info.version}})),
                                     .content = Column(content, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                 .mainAxisSize = MainAxisSize::min,
                                                                 .spacing = 12}),
                                     .actions = actions}));
}

}  // namespace app
