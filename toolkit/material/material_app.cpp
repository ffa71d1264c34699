#include "toolkit/material/material_app.h"

namespace toolkit {

WidgetRef MaterialApp::build(BuildContext& context) const {
  const MaterialAppOptions& o = options;
  const ThemeData& theme = selectTheme(o.themeMode, MediaQuery::of(context).platformBrightness, o.theme, o.darkTheme);
  Locale locale = resolveLocale(o.locale.value_or(o.platformLocale), o.supportedLocales);
  TextStyle base = theme.textTheme.bodyMedium;
  return Theme(theme, Localizations(locale, o.localizationsDelegates,
                                    DefaultTextStyle(base, ScaffoldMessenger(Navigator({.home = o.home, .key = o.navigatorKey}),
                                                                             o.scaffoldMessengerKey))));
}

}  // namespace toolkit
