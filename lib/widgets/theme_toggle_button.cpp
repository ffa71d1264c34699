/*
 * Builds the icon button that switches the theme. Its icon and tooltip stand for the opposite of
 * what is on screen: a dark screen shows the sun and the light-theme text.
 */
#include "lib/widgets/theme_toggle_button.h"

#include "lib/l10n/app_localizations.h"
#include "lib/providers/theme_provider.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/theme.h"

namespace app {

using namespace toolkit;

WidgetRef ThemeToggleButton::build(BuildContext& context) const {
  ThemeProvider& theme = context.watch<ThemeProvider>();
  // In system mode the stored mode does not say what is on screen, so the brightness of the theme
  // in effect decides.
  const bool dark = theme.mode() == ThemeMode::dark ||
                    (theme.mode() == ThemeMode::system && Theme::of(context).brightness() == Brightness::dark);
  const AppLocalizations& l10n = AppLocalizations::of(context);
  ThemeProvider* provider = &theme;
  return Padding(EdgeInsets{12, 0, 0, 0},
                 IconButton({.icon = dark ? Icons::sun : Icons::moon,
                             .onPressed = [provider] { unawaited(provider->toggleTheme()); },
                             .tooltip = l10n.tr(dark ? "settings.themeLight" : "settings.themeDark"),
                             .key = Key("theme-toggle")}));
}

}  // namespace app
