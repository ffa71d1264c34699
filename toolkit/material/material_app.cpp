/*
 * Assembles the application's widget tree from the inside out: the navigator within the message
 * host and tooltip layer, then the title, the localisations and, outermost, the theme. The order
 * matters because the title's Builder reads both the theme and the localisations from its context.
 */
#include "toolkit/material/material_app.h"

#include "toolkit/material/material_localizations.h"
#include "toolkit/material/tooltip.h"

namespace toolkit {

WidgetRef MaterialApp::build(BuildContext& context) const {
  const MaterialAppOptions& o = options;
  const ThemeData& theme = selectTheme(o.themeMode, MediaQuery::of(context).platformBrightness, o.theme, o.darkTheme);
  // An explicit locale wins over the platform's, and either one is then matched against the
  // supported list.
  Locale locale = resolveLocale(o.locale.value_or(o.platformLocale), o.supportedLocales);
  WidgetRef pages = ScaffoldMessenger(Navigator({.home = o.home, .key = o.navigatorKey}), o.scaffoldMessengerKey);
  WidgetRef withTooltips = InheritedValue<TooltipPresenter>(TooltipPresenter{&presentTooltip}, TooltipLayer(pages));
  std::string title = o.title;
  auto generate = o.onGenerateTitle;
  // Below the localisations, so a generated title is in the frame's language.
  WidgetRef titled = Builder([title, generate, withTooltips](BuildContext& inner) -> WidgetRef {
    return DefaultTextStyle(Theme::of(inner).textTheme.bodyMedium,
                            Title(generate ? generate(inner) : title, withTooltips));
  });
  std::vector<std::shared_ptr<const LocalizationsDelegateBase>> delegates = o.localizationsDelegates;
  delegates.push_back(MaterialLocalizations::delegate());
  WidgetRef localized = Localizations(locale, std::move(delegates), titled);
  // A zero or negative duration takes the plain Theme, so the change applies at once.
  if (o.themeAnimationDuration.count() <= 0) return Theme(theme, localized);
  return AnimatedTheme(theme, o.themeAnimationDuration, localized);
}

}  // namespace toolkit
