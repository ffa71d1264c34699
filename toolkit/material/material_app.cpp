#include "toolkit/material/material_app.h"

#include "toolkit/material/tooltip.h"

namespace toolkit {

WidgetRef MaterialApp::build(BuildContext& context) const {
  const MaterialAppOptions& o = options;
  const ThemeData& theme = selectTheme(o.themeMode, MediaQuery::of(context).platformBrightness, o.theme, o.darkTheme);
  Locale locale = resolveLocale(o.locale.value_or(o.platformLocale), o.supportedLocales);
  TextStyle base = theme.textTheme.bodyMedium;
  WidgetRef pages = ScaffoldMessenger(Navigator({.home = o.home, .key = o.navigatorKey}), o.scaffoldMessengerKey);
  WidgetRef withTooltips = InheritedValue<TooltipPresenter>(TooltipPresenter{&presentTooltip}, TooltipLayer(pages));
  return Theme(theme, Localizations(locale, o.localizationsDelegates, DefaultTextStyle(base, withTooltips)));
}

}  // namespace toolkit
