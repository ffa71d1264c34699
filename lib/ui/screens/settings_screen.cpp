/*
 * Builds the Settings tab as one scrolling column of cards under an app bar that carries the theme
 * button. Two settings are changed right here: a theme segment leads to chooseTheme and the
 * language card to changeLanguage, and both store the choice through a provider and then show a
 * saved message. The tunnel and routing cards only push another screen, and the switch cards are
 * separate widgets placed in the column. The build methods watch the theme, locale and connection
 * providers, so a stored choice returns to the page as a rebuild, and no copy of it is kept in the
 * state.
 */
#include "lib/ui/screens/settings_screen.h"

#include "lib/account/auth_provider.h"
#include "lib/engine/proxy_client.h"
#include "lib/engine/xray_provider.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/providers/locale_provider.h"
#include "lib/ui/providers/theme_provider.h"
#include "lib/ui/screens/root_tabs_screen.h"
#include "lib/ui/screens/tun_settings_screen.h"
#include "lib/ui/screens/windows_process_routing_screen.h"
#include "lib/ui/screens/windows_site_routing_screen.h"
#include "lib/ui/widgets/disable_ads_setting_card.h"
#include "lib/ui/widgets/language_selection_dialog.h"
#include "lib/ui/widgets/selective_routing_setting_card.h"
#include "lib/ui/widgets/settings_autosave.h"
#include "lib/ui/widgets/settings_card.h"
#include "lib/ui/widgets/theme_toggle_button.h"
#include "lib/ui/widgets/windows_startup_settings_card.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/images.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/menus.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/scroll.h"

namespace app {

using namespace toolkit;

namespace {

// Screen is built with its default constructor inside the route's builder, so a page opened this
// way cannot take arguments. The push is not awaited, because no caller needs to know when the
// page closes.
template <class Screen>
void pushPage(BuildContext& context) {
  unawaited(Navigator::of(context).pushRoute(
      std::make_shared<PageRoute>([](BuildContext&) -> WidgetRef { return Screen(); })));
}

// A card that opens another settings page.
WidgetRef pageCard(BuildContext& context, const IconData& icon, const std::string& title, const std::string& subtitle,
                   std::function<void()> open, const std::string& key) {
  // The subtitle alone takes its style from the theme here. The open callback is moved into the
  // tile, which is its last use in this function.
  const ThemeData& theme = Theme::of(context);
  return settingsCard(ListTile({.leading = Icon(icon),
                                  .title = Text(title),
                                  .subtitle = Text(subtitle, {.style = theme.textTheme.bodySmall}),
                                  .trailing = Icon(Icons::chevronRight),
                                  .onTap = std::move(open),
                                  .key = Key(key)}));
}

}  // namespace

WidgetRef SettingsScreen::build(BuildContext& context) const {
  // The empty 52-wide box on the right stands opposite the theme button on the left, so the
  // centred header image has something on both sides. The implied leading widget is switched off
  // because the theme button takes that place.
  const ThemeData& theme = Theme::of(context);
  return Scaffold({.appBar = AppBar({.leading = ThemeToggleButton(/*confirmSaved=*/true),
                                     .title = ImageAsset(kHeaderImage, {.height = 28, .cacheHeight = kHeaderImageCacheHeight}),
                                     .actions = {SizedBox({.width = 52})},
                                     .centerTitle = true,
                                     .backgroundColor = Color::transparent(),
                                     .automaticallyImplyLeading = false}),
                   .body = GeneralSettingsTab(),
                   .backgroundColor = theme.colorScheme.background});
}

std::unique_ptr<StateBase> GeneralSettingsTab::createState() const { return std::make_unique<GeneralSettingsTabState>(); }

// Gives the sentence under the theme segments. The system case breaks out of the switch to the
// final return, so a value outside the enumerators also gets the system text and no path ends
// without a string.
std::string GeneralSettingsTab::themeDescription(ThemeMode mode, const AppLocalizations& localizations) {
  switch (mode) {
    case ThemeMode::light: return localizations.tr("settings.themeDescriptionLight");
    case ThemeMode::dark: return localizations.tr("settings.themeDescriptionDark");
    case ThemeMode::system: break;
  }
  return localizations.tr("settings.themeDescriptionSystem");
}

std::string GeneralSettingsTab::currentLanguageName(const std::optional<Locale>& locale,
                                                    const AppLocalizations& localizations) {
  // Just two names exist here: the language code "ru" gives Russian, and anything else gives
  // English, including no stored locale at all. The locale is tested before it is dereferenced, so
  // an empty optional is fine.
  return localizations.tr(locale && locale->languageCode == "ru" ? "language.russian" : "language.english");
}

// The message host and the text are fetched before the wait, since the context may no longer be
// usable after it. The wait is not tied to this state, so the confirmation needs nothing from the
// page once the theme is set.
Future<void> GeneralSettingsTabState::chooseTheme(ThemeMode mode) {
  const SettingsMessageHost host = SettingsMessageHost::of(context());
  const std::string saved = AppLocalizations::of(context()).tr("settings.saved");
  co_await context().read<ThemeProvider>().setTheme(mode);
  host.show(saved, SnackBarKind::done);
}

// Runs in a fixed order: ask, store the locale, tell the backend, wait for a frame, confirm. Each
// wait is bound to this state, so if the page goes away the remaining steps are dropped and
// context() is not used on a dead state.
Future<void> GeneralSettingsTabState::changeLanguage() {
  const std::optional<Locale> chosen = co_await whileMounted(showLanguageSelectionDialog(context()));
  // An empty result means the dialog closed without a choice. Nothing is stored and no message
  // appears.
  if (!chosen) co_return;
  const SettingsMessageHost host = SettingsMessageHost::of(context());
  co_await whileMounted(context().read<LocaleProvider>().setLocale(*chosen));
  AuthProvider& auth = context().read<AuthProvider>();
  // The language is sent on only when there is a backend session. Without one the choice stays
  // local and the confirmation still follows.
  if (auth.hasBackendSession()) co_await whileMounted(auth.pushLanguageToBackend(chosen->languageCode));
  // The frame in between lets the widgets rebuild with the new locale. The saved text is looked up
  // after it, so it comes out in the language just chosen and not in the previous one.
  co_await whileMounted(WidgetsBinding::instance().endOfFrame());
  host.show(AppLocalizations::of(context()).tr("settings.saved"), SnackBarKind::done);
}

WidgetRef GeneralSettingsTabState::appearanceCard(BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  const AppLocalizations& l10n = AppLocalizations::of(context);
  // Watching the provider is what moves the selected segment: chooseTheme changes the mode there,
  // this card is rebuilt, and mode feeds both the selection and the description below it.
  const ThemeMode mode = context.watch<ThemeProvider>().mode();
  TextStyle heading = theme.textTheme.titleMedium;
  heading.fontWeight = 700;
  TextStyle label = theme.textTheme.bodySmall;
  label.fontSize = 14;
  label.color = theme.colorScheme.onSurface;
  label.fontWeight = 600;
  // Inside this lambda, label is the segment's text and hides the text style of the same name
  // outside. One line with an ellipsis keeps a long translation from making the segments taller.
  auto segment = [&](ThemeMode value, const IconData& icon, const std::string& label) {
    return ButtonSegment<ThemeMode>{value, Text(label, {.maxLines = 1, .overflow = TextOverflow::ellipsis}), icon};
  };
  return settingsCard(Padding(
                   EdgeInsets::all(20),
                   Column({Row({Icon(Icons::palette, 24, theme.colorScheme.primary), SizedBox({.width = 12}),
                                Expanded(Text(l10n.tr("settings.appearance"), {.style = heading}))}),
                           SizedBox({.height = 16}),
                           Text(l10n.tr("settings.theme"), {.style = label}),
                           SizedBox({.height = 12}),
                           SegmentedButton<ThemeMode>({.segments = {segment(ThemeMode::light, Icons::sun, l10n.tr("settings.themeLight")),
                                                                    segment(ThemeMode::dark, Icons::moon, l10n.tr("settings.themeDark")),
                                                                    segment(ThemeMode::system, Icons::smartphone,
                                                                            l10n.tr("settings.themeSystem"))},
                                                       .selected = {mode},
                                                       .onSelectionChanged =
                                                           [this](std::set<ThemeMode> next) {
                                                             // The selection arrives as a set, and begin() of an
                                                             // empty set must not be dereferenced, hence the
                                                             // check. An empty set leaves the theme as it is.
                                                             if (!next.empty()) unawaited(chooseTheme(*next.begin()));
                                                           },
                                                       .showSelectedIcon = false,
                                                       .key = Key("settings-theme-segments")}),
                           SizedBox({.height = 12}),
                           Text(GeneralSettingsTab::themeDescription(mode, l10n), {.style = theme.textTheme.bodySmall})},
                          {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min})));
}

WidgetRef GeneralSettingsTabState::build(BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  const AppLocalizations& l10n = AppLocalizations::of(context);
  LocaleProvider& locale = context.watch<LocaleProvider>();
  // The connection is watched because the selective routing card is told whether the proxy client
  // is sing-box. When that changes, the rebuild hands the card the new value.
  XrayProvider& connection = context.watch<XrayProvider>();
  // The tap callbacks run long after build has returned, so they hold a pointer to the context
  // itself and not to anything local to this call.
  BuildContext* tab = &context;
  TextStyle current = theme.textTheme.bodyMedium;
  current.color = theme.colorScheme.primary;
  current.fontWeight = 500;

  // The order in this list is the order on the page. Each page card has its own key, by which it
  // can be told apart from its neighbours.
  Widgets cards{
      appearanceCard(context),
      settingsCard(ListTile({.leading = Icon(Icons::language),
                               .title = Text(l10n.tr("settings.language")),
                               .subtitle = Text(l10n.tr("settings.languageSubtitle")),
                               .trailing = Text(GeneralSettingsTab::currentLanguageName(locale.locale(), l10n), {.style = current}),
                               .onTap = [this] { unawaited(changeLanguage()); },
                               .key = Key("settings-language")})),
      pageCard(context, Icons::networkPort, l10n.tr("settings.tun.title"), l10n.tr("settings.windowsProxyClientSubtitle"),
               [tab] { pushPage<TunSettingsScreen>(*tab); }, "settings-open-tun"),
      pageCard(context, Icons::apps, l10n.tr("settings.appRouting"), l10n.tr("settings.appRoutingSubtitle"),
               [tab] { pushPage<WindowsProcessRoutingScreen>(*tab); }, "settings-open-app-routing"),
      pageCard(context, Icons::globe, l10n.tr("settings.siteRouting"), l10n.tr("settings.siteRoutingSubtitle"),
               [tab] { pushPage<SiteRoutingScreen>(*tab); }, "settings-open-site-routing"),
      DisableAdsSettingCard(),
      SelectiveRoutingSettingCard(connection.proxyClient() == ProxyClient::singBox),
      WindowsStartupSettingsCard(),
  };
  // A gap follows every card, the last one too, so eight cards give sixteen children and the list
  // ends with 16 of free space besides its padding. The cards are moved out, and the first list
  // must not be used after the loop.
  Widgets spaced;
  for (WidgetRef& card : cards) {
    spaced.push_back(std::move(card));
    spaced.push_back(SizedBox({.height = 16}));
  }
  // Every card is built at once, so the switch cards keep what they loaded while the page lives.
  return SingleChildScrollView(Column(std::move(spaced), {.crossAxisAlignment = CrossAxisAlignment::stretch}),
                               {.padding = EdgeInsets::all(16), .key = Key("settings-list")});
}

}  // namespace app
