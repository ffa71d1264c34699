// The page app.dll shows until the application's screens arrive: a themed page whose button
// counts clicks and whose switch picks the dark theme; English or Russian by the locale. Closed
// for good (detached), it has nothing to wind down and asks to close at once.
#pragma once

#include <functional>
#include <optional>

#include "toolkit/material/localizations.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/framework.h"

namespace app {

struct PlaceholderAppOptions {
  toolkit::Locale platformLocale{"en", ""};
  std::function<void()> closeApplication;
};

class PlaceholderApp : public toolkit::StatefulWidget {
 public:
  explicit PlaceholderApp(PlaceholderAppOptions o = {}) : options(std::move(o)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
  PlaceholderAppOptions options;
};

class PlaceholderAppState : public toolkit::State<PlaceholderApp>, public toolkit::WidgetsBindingObserver {
 public:
  void initState() override;
  void dispose() override;
  void didChangeAppLifecycleState(toolkit::AppLifecycleState state) override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

 private:
  int clicks_ = 0;
  std::optional<bool> dark_;  // none: as the system has it
};

}  // namespace app
