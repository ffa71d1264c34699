/*
 * Builds the placeholder page and keeps its two pieces of state, the click count and the chosen
 * theme. The button and the switch change them inside setState, which makes the framework build
 * again with the new values. The state also observes the application's lifecycle from initState to
 * dispose, in order to pass on the request to close.
 */
#include "lib/shell/placeholder_page.h"

#include <string>

#include "toolkit/material/buttons.h"
#include "toolkit/material/material_app.h"
#include "toolkit/material/theme.h"
#include "toolkit/material/toggles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"

namespace app {
namespace {

using namespace toolkit;

struct Strings {
  std::string title;
  std::string note;
  std::string clicks;
  std::string press;
  std::string dark;
};

// Both tables are built once, on the first call, so the returned reference stays valid. Only the
// language is compared: "ru" with any region gives Russian, and every other language gives
// English.
const Strings& StringsFor(const Locale& locale) {
  static const Strings english{"Quorvel", "The screens are on their way.", "Clicks: ", "Press", "Dark theme"};
  static const Strings russian{"Quorvel", "Экраны скоро появятся.", "Нажатий: ", "Нажать", "Тёмная тема"};
  return locale.languageCode == "ru" ? russian : english;
}

}  // namespace

std::unique_ptr<StateBase> PlaceholderApp::createState() const { return std::make_unique<PlaceholderAppState>(); }

// The binding is given a plain pointer to this state, so dispose has to take it back before the
// state is destroyed.
void PlaceholderAppState::initState() { WidgetsBinding::instance().addObserver(this); }

void PlaceholderAppState::dispose() { WidgetsBinding::instance().removeObserver(this); }

// Other lifecycle states are ignored. closeApplication is optional, and calling an empty
// std::function would throw, hence the check.
void PlaceholderAppState::didChangeAppLifecycleState(AppLifecycleState state) {
  if (state == AppLifecycleState::detached && widget().options.closeApplication) widget().options.closeApplication();
}

WidgetRef PlaceholderAppState::build(BuildContext&) {
  return MaterialApp(
      {.themeMode = dark_ ? (*dark_ ? ThemeMode::dark : ThemeMode::light) : ThemeMode::system,
       .platformLocale = widget().options.platformLocale,
       // The page is built once into the navigator: it reads the state when it builds.
       .home = [this](BuildContext& page) -> WidgetRef {
         // Locale, theme and brightness are looked up from the page's own context, not the one
         // given to build, so that they come from the MaterialApp around the page.
         const Strings& text = StringsFor(Localizations::localeOf(page));
         // Until the switch is first used, it shows the system's brightness. With a dark system
         // and no choice it stands on; switching it off stores false, which from then on overrides
         // the system.
         const bool dark = dark_.value_or(MediaQuery::of(page).platformBrightness == Brightness::dark);
         const ThemeData& theme = Theme::of(page);
         return Scaffold(
             {.appBar = AppBar({.title = Text(text.title)}),
              .body = Center(Padding(
                  EdgeInsets::all(24),
                  Column({Text(text.note, {.style = theme.textTheme.bodyMedium}),
                          SizedBox({0.0, 24.0}),
                          Text(text.clicks + std::to_string(clicks_),
                               {.style = theme.textTheme.headlineSmall, .key = Key("placeholder-clicks")}),
                          SizedBox({0.0, 16.0}),
                          FilledButton({.onPressed = [this] { setState([this] { ++clicks_; }); },
                                        .child = Text(text.press),
                                        .key = Key("placeholder-press")}),
                          SizedBox({0.0, 24.0}),
                          Row({Text(text.dark), SizedBox({12.0, 0.0}),
                               Switch({.value = dark,
                                       .onChanged = [this](bool on) { setState([this, on] { dark_ = on; }); },
                                       .key = Key("placeholder-dark")})},
                              {.mainAxisSize = MainAxisSize::min})},
                         {.mainAxisSize = MainAxisSize::min})))});
       }});
}

}  // namespace app
