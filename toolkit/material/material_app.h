#pragma once

#include <memory>
#include <vector>

#include "toolkit/material/localizations.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"

namespace toolkit {

struct MaterialAppOptions {
  ThemeData theme = ThemeData::light();
  ThemeData darkTheme = ThemeData::dark();
  ThemeMode themeMode = ThemeMode::system;
  std::optional<Locale> locale;  // none: the platform's
  Locale platformLocale{"en", ""};
  std::vector<Locale> supportedLocales{{"en", ""}, {"ru", ""}};
  std::vector<std::shared_ptr<const LocalizationsDelegateBase>> localizationsDelegates;
  std::function<WidgetRef(BuildContext&)> home;
  Key navigatorKey;
  Key scaffoldMessengerKey;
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
