/*
 * Shows two switches that keep their values in different places. The autostart value is queried
 * once, when the tab is first shown, and held in enabled_, with busy_ locking the switch during
 * the query and each change. The automatic connection value is read from the watched XrayProvider
 * on each build, so this state keeps no copy. Both changes report through a message host fetched
 * before their wait.
 */
#include "lib/ui/widgets/windows_startup_settings_card.h"

#include "lib/engine/xray_provider.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/widgets/settings_autosave.h"
#include "lib/ui/widgets/settings_card.h"
#include "lib/ui/widgets/tab_shown.h"
#include "lib/updater/windows_autostart.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/material/list_tile.h"

namespace app {

using namespace toolkit;

namespace {

// The scheduler's refusal is told as such; any other failure (the task's document not written)
// as a change that could not be saved. The scheduler's own output goes to the log.
std::string autostartFailureText(const AppLocalizations& l10n, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const AutostartError&) {
    return l10n.tr("settings.autostartFailed");
  } catch (...) {
    return l10n.tr("settings.saveFailed");
  }
}

}  // namespace

std::unique_ptr<StateBase> WindowsStartupSettingsCard::createState() const {
  return std::make_unique<WindowsStartupSettingsCardState>();
}

void WindowsStartupSettingsCardState::didChangeDependencies() {
  // This method can run many times, and asked_ limits the query to one. While the tab is hidden it
  // returns without setting asked_, so a later call can still start the query.
  if (asked_ || !isTabShown(context())) return;
  asked_ = true;
  unawaited(load());
}

// A failed query is treated as "off", and busy_ is cleared either way, so the switch becomes
// usable even when the real setting could not be read.
Future<void> WindowsStartupSettingsCardState::load() {
  std::shared_ptr<WindowsAutostart> autostart = context().read<AppServices>().autostart;
  bool enabled = false;
  try {
    enabled = co_await whileMounted(autostart->isEnabled());
  } catch (...) {
    enabled = false;
  }
  // The handler above swallows every exception, including one raised because the card went away,
  // so the state has to be checked before setState.
  if (!mounted()) co_return;
  setState([&] {
    enabled_ = enabled;
    busy_ = false;
  });
}

Future<void> WindowsStartupSettingsCardState::setAutostart(bool enabled) {
  // Whatever needs the context is fetched before the wait, since the card may be gone afterwards.
  // The translations are copied, not referenced, for the same reason.
  const SettingsMessageHost host = SettingsMessageHost::of(context());
  const AppLocalizations l10n = AppLocalizations::of(context());
  std::shared_ptr<WindowsAutostart> autostart = context().read<AppServices>().autostart;
  // Build gives the switch no handler while busy_ is set, so a second change cannot start before
  // this one has ended.
  setState([&] { busy_ = true; });
  // The change runs to its end even when the card goes (its message still shows); the card's
  // state is touched only while it lives.
  const LifetimeToken card = lifetime();
  try {
    co_await autostart->setEnabled(enabled);
    // The switch moves only after the scheduler has accepted the change; on a failure enabled_
    // keeps its old value and the switch stays where it was.
    if (card.alive()) setState([&] { enabled_ = enabled; });
    host.show(l10n.tr("settings.saved"), SnackBarKind::done);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    appLog("Changing the start-up task failed: " + describeError(failure));
    host.showFailure(autostartFailureText(l10n, failure));
  }
  // Runs after success and failure alike, or the switch would stay locked.
  if (card.alive()) setState([&] { busy_ = false; });
}

// Touches no member after the wait, so it needs no lifetime token: the host and the text are
// already local copies, and the provider holds the new value.
Future<void> WindowsStartupSettingsCardState::setAutoConnect(XrayProvider& provider, bool enabled) {
  const SettingsMessageHost host = SettingsMessageHost::of(context());
  const std::string saved = AppLocalizations::of(context()).tr("settings.saved");
  co_await provider.setAutoConnectEnabled(enabled);
  host.show(saved, SnackBarKind::done);
}

WidgetRef WindowsStartupSettingsCardState::build(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  XrayProvider& provider = context.watch<XrayProvider>();
  // The handler outlives this call, so it captures a pointer to the provider.
  XrayProvider* connection = &provider;
  std::function<void(bool)> autostartChanged;
  if (!busy_) autostartChanged = [this](bool next) { unawaited(setAutostart(next)); };
  return settingsCard(Column({SwitchListTile({.value = enabled_,
                                                .onChanged = autostartChanged,
                                                .title = Text(l10n.tr("settings.autostart")),
                                                .subtitle = Text(l10n.tr("settings.autostartHint")),
                                                .adaptive = true,
                                                .key = Key("settings-autostart-switch")}),
                                SwitchListTile({.value = provider.autoConnectEnabled(),
                                                .onChanged = [this, connection](bool next) {
                                                  unawaited(setAutoConnect(*connection, next));
                                                },
                                                .title = Text(l10n.tr("settings.autoConnect")),
                                                .subtitle = Text(l10n.tr("settings.autoConnectHint")),
                                                .adaptive = true,
                                                .key = Key("settings-auto-connect-switch")})},
                               {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min}));
}

}  // namespace app
