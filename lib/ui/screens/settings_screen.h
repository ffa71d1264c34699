// The Settings tab's page: theme and language, the cards that open the tunnel and routing
// screens, and the switch cards (advertising filter, selective routing, start-up).
#pragma once

#include "toolkit/async/future.h"
#include "toolkit/material/theme.h"
#include "toolkit/material/localizations.h"
#include "toolkit/widgets/framework.h"

namespace app {

class AppLocalizations;

class SettingsScreen : public toolkit::StatelessWidget {
 public:
  SettingsScreen() = default;
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
};

// The page's one scrolling list of cards.
class GeneralSettingsTab : public toolkit::StatefulWidget {
 public:
  GeneralSettingsTab() : toolkit::StatefulWidget(toolkit::Key("settings-general")) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;

  static std::string themeDescription(toolkit::ThemeMode mode, const AppLocalizations& localizations);
  static std::string currentLanguageName(const std::optional<toolkit::Locale>& locale,
                                         const AppLocalizations& localizations);
};

class GeneralSettingsTabState : public toolkit::State<GeneralSettingsTab> {
 public:
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

 private:
  toolkit::Future<void> changeLanguage();
  toolkit::Future<void> chooseTheme(toolkit::ThemeMode mode);
  toolkit::WidgetRef appearanceCard(toolkit::BuildContext& context);
};

}  // namespace app
