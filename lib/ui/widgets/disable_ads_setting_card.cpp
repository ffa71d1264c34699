/*
 * Shows one settings switch backed by a stored boolean and keeps the two in step. The state starts
 * reading the store when it is initialised, and build picks one of three views from the shared
 * fields: a spinner while loading, the switch when there is no error, or an error tile whose
 * button reads again. A flip is shown at once, then stored, then applied, and is taken back on
 * screen if either step throws.
 */
#include "lib/ui/widgets/disable_ads_setting_card.h"

#include "lib/utils/app_log.h"

#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/widgets/settings_autosave.h"
#include "lib/ui/widgets/settings_card.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/theme.h"

namespace app {

using namespace toolkit;

std::unique_ptr<StateBase> DisableAdsSettingCard::createState() const {
  return std::make_unique<DisableAdsSettingCardState>();
}

void DisableAdsSettingCardState::initState() { unawaited(load()); }

// Also runs from the error tile's refresh button, so it clears the old error and brings the
// spinner back before it reads.
Future<void> DisableAdsSettingCardState::load() {
  setState([&] {
    loading_ = true;
    error_.reset();
  });
  std::shared_ptr<platform::PreferenceStore> preferences = context().read<AppServices>().preferenceStore();
  try {
    const std::optional<bool> stored = co_await whileMounted(preferences->getBool(kDisableAdsPreference));
    setState([&] {
      // A preference that was never written counts as on: no stored value gives true, while a
      // stored false stays false.
      value_ = stored.value_or(true);
      loading_ = false;
    });
  } catch (...) {
    appLog("Reading the ad-blocking setting failed: " + describeError(std::current_exception()));
    // A failure that arrives after the card has left the tree is only logged, since there is no
    // state left to change.
    if (!mounted()) co_return;
    setState([&] {
      loading_ = false;
      error_ = "settings.disableAdsLoadFailed";
    });
  }
}

Future<void> DisableAdsSettingCardState::setValue(bool value) {
  // One save at a time: a flip during a save is dropped, not queued, so two saves cannot overlap
  // and `previous` is never a value still being saved.
  if (saving_) co_return;
  const bool previous = value_;
  setState([&] {
    value_ = value;
    saving_ = true;
    error_.reset();
  });
  std::shared_ptr<platform::PreferenceStore> preferences = context().read<AppServices>().preferenceStore();
  try {
    // The value must be stored before the settings are applied, because a connection restarted by
    // that step reads the preference when it starts.
    co_await whileMounted(preferences->setBool(kDisableAdsPreference, value));
    co_await whileMounted(applySettingsAndNotify(context()));
  } catch (...) {
    appLog("Saving the ad-blocking setting failed: " + describeError(std::current_exception()));
    if (mounted()) {
      setState([&] {
        value_ = previous;
        error_ = "settings.disableAdsSaveFailed";
      });
    }
  }
  // Reached after success and failure alike; were it skipped, later flips would return at the
  // first check.
  if (mounted()) setState([&] { saving_ = false; });
}

WidgetRef DisableAdsSettingCardState::build(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  WidgetRef content;
  // Loading is tested before the error, and `value_` is shown only once neither holds.
  if (loading_) {
    content = Padding(EdgeInsets::symmetric(16, 16),
                      Row({SizedBox({.width = 20, .height = 20, .child = CircularProgressIndicator({.strokeWidth = 2})}),
                           SizedBox({.width = 12}),
                           Expanded(Text(l10n.tr("settings.disableAds"), {.style = theme.textTheme.bodyLarge}))}));
  } else if (!error_) {
    std::function<void(bool)> changed;
    // During a save the handler stays empty, so the switch has nothing to call.
    if (!saving_) changed = [this](bool next) { unawaited(setValue(next)); };
    content = SwitchListTile({.value = value_,
                              .onChanged = changed,
                              .title = Text(l10n.tr("settings.disableAds")),
                              .subtitle = Text(l10n.tr("settings.disableAdsHint")),
                              .adaptive = true,
                              .key = Key("settings-disable-ads-switch")});
  } else {
    // `error_` holds a translation key, not a sentence, so the message is looked up at each build
    // in the language then in force.
    content = ListTile({.leading = Icon(Icons::error, 24, theme.colorScheme.error),
                        .title = Text(l10n.tr("settings.disableAds")),
                        .subtitle = Text(l10n.tr(*error_), {.key = Key("settings-disable-ads-error")}),
                        .trailing = IconButton({.icon = Icons::refresh,
                                                .onPressed = [this] { unawaited(load()); },
                                                .tooltip = l10n.tr("general.refresh"),
                                                .key = Key("settings-disable-ads-refresh")})});
  }
  return settingsCard(content);
}

}  // namespace app
