/*
 * Shows one stored on/off setting as a checkbox card and writes each change straight back. The
 * state loads the value when it is created, and build picks one of three views from the loading
 * flag, the error text and the values. A toggle shows the new value at once, re-reads the stored
 * settings, writes them with that flag changed, then has the running connection take them up. A
 * failure on that path puts the old value back and switches the card to its error view, whose
 * button loads again.
 */
#include "lib/ui/widgets/selective_routing_setting_card.h"

#include "lib/engine/xray_plugin_client.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/widgets/settings_autosave.h"
#include "lib/ui/widgets/settings_card.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/theme.h"

namespace app {

using namespace toolkit;

std::unique_ptr<StateBase> SelectiveRoutingSettingCard::createState() const {
  return std::make_unique<SelectiveRoutingSettingCardState>();
}

void SelectiveRoutingSettingCardState::initState() { unawaited(loadSetting()); }

// Also the error view's retry, so it first clears the old error; otherwise build would go from the
// spinner back to the stale text.
Future<void> SelectiveRoutingSettingCardState::loadSetting() {
  setState([&] {
    loading_ = true;
    error_.reset();
  });
  const XrayPluginClient plugin = context().read<AppServices>().plugin();
  try {
    const EncodableValue answer = co_await whileMounted(plugin.getTunSettings());
    const TunSettingsValues values = tunValuesFromAnswer(answer);
    setState([&] {
      values_ = values;
      loading_ = false;
      error_.reset();
    });
  } catch (...) {
    appLog("Reading the selective-routing setting failed: " + describeError(std::current_exception()));
    const std::string failure = settingsLoadErrorText(AppLocalizations::of(context()), std::current_exception());
    setState([&] {
      loading_ = false;
      error_ = failure;
    });
  }
}

// The checkbox moves before anything is stored; the value kept in `previous` is what a failure
// restores.
Future<void> SelectiveRoutingSettingCardState::setValue(bool value) {
  // One save at a time: a second one would take the first one's unconfirmed value as its
  // `previous`.
  if (saving_) co_return;
  const bool previous = values_.selectiveRouting;
  setState([&] {
    values_.selectiveRouting = value;
    saving_ = true;
    error_.reset();
  });
  const XrayPluginClient plugin = context().read<AppServices>().plugin();
  try {
    // The write sends the DNS addresses and the MTU along with the flag, so they are read again
    // here. If the card loaded MTU 1500 and 1400 has been stored since, 1400 is written back. A
    // value missing from the answer falls back to the one the card holds.
    const EncodableMap fresh = tunSettingsAnswerMap(co_await whileMounted(plugin.getTunSettings()));
    TunSettingsValues next;
    next.primaryDns = dnsText(fresh, "primaryDns").value_or(values_.primaryDns);
    next.secondaryDns = dnsText(fresh, "secondaryDns").value_or(values_.secondaryDns);
    next.mtu = mtuOf(fresh).value_or(values_.mtu);
    next.selectiveRouting = value;
    co_await whileMounted(plugin.setTunSettings(tunCardArguments(next)));
    setState([&] { values_ = next; });
    co_await whileMounted(applySettingsAndNotify(context()));
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    appLog("Saving the selective-routing setting failed: " + describeError(failure));
    const std::string text = settingsErrorText(AppLocalizations::of(context()), failure);
    setState([&] {
      values_.selectiveRouting = previous;
      error_ = text;
    });
    SettingsMessageHost::of(context()).queueFailure(text);
  }
  // Reached after success and failure alike, because the catch block does not rethrow; without it
  // the checkbox would stay disabled.
  setState([&] { saving_ = false; });
}

WidgetRef SelectiveRoutingSettingCardState::build(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  WidgetRef content;
  if (loading_) {
    content = Padding(EdgeInsets::all(16),
                      Row({SizedBox({.width = 20, .height = 20, .child = CircularProgressIndicator({.strokeWidth = 2})}),
                           SizedBox({.width = 12}),
                           Expanded(Text(l10n.tr("settings.tun.selectiveRouting"), {.style = theme.textTheme.bodyLarge}))}));
  } else if (error_) {
    TextStyle title = theme.textTheme.titleMedium;
    title.color = theme.colorScheme.error;
    content = Padding(
        EdgeInsets::all(16),
        Column({Text(l10n.tr("general.error"), {.style = title}),
                SizedBox({.height = 4}),
                Text(*error_, {.style = theme.textTheme.bodySmall}),
                Align(Alignment::centerRight(),
                      TextButton({.onPressed = [this] { unawaited(loadSetting()); },
                                  .child = Text(l10n.tr("general.refresh")),
                                  .key = Key("settings-selective-routing-refresh")}))},
               {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min}));
  } else {
    TextStyle description = theme.textTheme.bodySmall;
    // Without sing-box the description only changes colour; the checkbox still works.
    if (!widget().singBox) description.color = theme.colorScheme.onSurfaceVariant;
    std::function<void(bool)> changed;
    // Left empty during a save, matching the early return in setValue.
    if (!saving_) changed = [this](bool next) { unawaited(setValue(next)); };
    content = CheckboxListTile({.value = values_.selectiveRouting,
                                .onChanged = changed,
                                .title = Text(l10n.tr("settings.tun.selectiveRouting")),
                                .subtitle = Text(l10n.tr("settings.tun.selectiveRoutingDescription"), {.style = description}),
                                .controlAffinity = ListTileControlAffinity::leading,
                                .key = Key("settings-selective-routing-checkbox")});
  }
  return settingsCard(content);
}

}  // namespace app
