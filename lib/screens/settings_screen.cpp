/*
 * Assembles the settings tab from a language tile and a theme button. Tapping the tile starts
 * changeLanguage, which awaits the dialog and passes the choice to the LocaleProvider. build
 * watches that same provider, so a change it announces rebuilds the tile with the new language
 * name.
 */
#include "lib/screens/settings_screen.h"

#include "lib/l10n/app_localizations.h"
#include "lib/providers/locale_provider.h"
#include "lib/providers/theme_provider.h"
#include "lib/widgets/language_selection_dialog.h"
#include "lib/widgets/tab_title_page.h"
#include "lib/widgets/theme_toggle_button.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/theme.h"

namespace app {

using namespace toolkit;

namespace {

Future<void> changeLanguage(BuildContext& context) {
  // Looked up before the dialog is awaited, so the context is not needed once the coroutine
  // resumes.
  LocaleProvider& locale = context.read<LocaleProvider>();
  std::optional<Locale> chosen = co_await showLanguageSelectionDialog(context);
  // Closing the dialog without a choice leaves the locale as it was.
  if (!chosen) co_return;
  co_await locale.setLocale(*chosen);
}

}  // namespace

WidgetRef SettingsScreen::build(BuildContext& context) const {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  LocaleProvider& locale = context.watch<LocaleProvider>();
  // With no locale set, or one other than "ru", the tile names English.
  const bool russian = locale.locale() && locale.locale()->languageCode == "ru";
  TextStyle current = theme.textTheme.bodyMedium;
  current.color = theme.colorScheme.primary;
  current.fontWeight = 500;
  // The tap handler runs after build has returned, so it captures this pointer; the context must
  // still exist at that time.
  BuildContext* page = &context;
  WidgetRef languageTile = Padding(
      EdgeInsets::symmetric(16, 0),
      ListTile({.leading = Icon(Icons::language),
                .title = Text(l10n.tr("settings.language")),
                .subtitle = Text(l10n.tr("settings.languageSubtitle")),
                .trailing = Text(l10n.tr(russian ? "language.russian" : "language.english"), {.style = current}),
                .onTap = [page] { unawaited(changeLanguage(*page)); },
                .key = Key("settings-language")}));
  return TabTitlePage("tabs.settings", ThemeToggleButton(), {languageTile});
}

}  // namespace app
