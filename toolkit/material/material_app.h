#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/material/localizations.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"

namespace toolkit {

struct MaterialAppOptions {
  // The application's title; onGenerateTitle, when set, makes it in the frame's language.
  std::string title;
  std::function<std::string(BuildContext&)> onGenerateTitle;
  ThemeData theme = ThemeData::light();
  ThemeData darkTheme = ThemeData::dark();
  ThemeMode themeMode = ThemeMode::system;
  // A change of theme (mode or platform brightness) blends over this time; 0: at once.
  Duration themeAnimationDuration{0};
  std::optional<Locale> locale;  // none: the platform's
  Locale platformLocale{"en", ""};
  std::vector<Locale> supportedLocales{{"en", ""}, {"ru", ""}};
  // Tried in order; the toolkit's own texts (MaterialLocalizations) follow them.
  std::vector<std::shared_ptr<const LocalizationsDelegateBase>> localizationsDelegates;
  std::function<WidgetRef(BuildContext&)> home;
  Key navigatorKey;
  Key scaffoldMessengerKey;
};

// The title the frame gives the application (found by type; an embedding may show it).
class Title : public StatelessWidget {
 public:
  Title(std::string title, WidgetRef child) : title(std::move(title)), child(std::move(child)) {}
  WidgetRef build(BuildContext&) const override { return child; }
  std::string title;
  WidgetRef child;
};

// Theme (by mode and the platform's brightness), localisations, a message host and the root
// navigator.
class MaterialApp : public StatelessWidget {
 public:
  explicit MaterialApp(MaterialAppOptions o) : options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  MaterialAppOptions options;
};

}  // namespace toolkit
