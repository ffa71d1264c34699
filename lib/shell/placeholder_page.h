// The page app.dll shows until the application's screens arrive: a themed page whose button
// counts clicks and whose switch picks the dark theme; English or Russian by the locale.
#pragma once

#include <optional>

#include "toolkit/material/localizations.h"
#include "toolkit/widgets/framework.h"

namespace app {

struct PlaceholderAppOptions {
  toolkit::Locale platformLocale{"en", ""};
};

class PlaceholderApp : public toolkit::StatefulWidget {
 public:
  explicit PlaceholderApp(PlaceholderAppOptions o = {}) : options(std::move(o)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
  PlaceholderAppOptions options;
};

class PlaceholderAppState : public toolkit::State<PlaceholderApp> {
 public:
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

 private:
  int clicks_ = 0;
  std::optional<bool> dark_;  // none: as the system has it
};

}  // namespace app
