/*
 * Picks the icon and tooltip from the brightness in force and hands the press to the theme
 * provider. With confirmSaved the press runs a coroutine that waits for the toggle before it shows
 * the message; otherwise the toggle is merely started.
 */
#include "lib/ui/widgets/theme_toggle_button.h"

#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/providers/theme_provider.h"
#include "lib/ui/widgets/settings_autosave.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/theme.h"

namespace app {

using namespace toolkit;

namespace {

// The host and the text come by value, so the message does not look anything up through the
// button's context after the wait. If the toggle throws, no message is shown.
Future<void> toggleAndConfirm(ThemeProvider& theme, SettingsMessageHost host, std::string saved) {
  co_await theme.toggleTheme();
  host.show(saved, SnackBarKind::done);
}

}  // namespace

WidgetRef ThemeToggleButton::build(BuildContext& context) const {
  ThemeProvider& theme = context.watch<ThemeProvider>();
  // The system mode does not itself tell the brightness, so the theme around the button decides:
  // system with a dark theme counts as dark and gives the sun.
  const bool dark = theme.mode() == ThemeMode::dark ||
                    (theme.mode() == ThemeMode::system && Theme::of(context).brightness() == Brightness::dark);
  const AppLocalizations& l10n = AppLocalizations::of(context);
  ThemeProvider* provider = &theme;
  std::function<void()> press = [provider] { unawaited(provider->toggleTheme()); };
  if (confirmSaved) {
    BuildContext* button = &context;
    press = [provider, button] {
      unawaited(toggleAndConfirm(*provider, SettingsMessageHost::of(*button),
                                 AppLocalizations::of(*button).tr("settings.saved")));
    };
  }
  return Padding(EdgeInsets{12, 0, 0, 0},
                 SizedBox({.width = 40,
                           .height = 40,
                           .child = Center(IconButton({.icon = dark ? Icons::sun : Icons::moon,
                                                       .onPressed = press,
                                                       .tooltip = l10n.tr(dark ? "settings.themeLight" : "settings.themeDark"),
                                                       .key = Key("theme-toggle")}))}));
}

}  // namespace app
