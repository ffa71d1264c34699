// Per-application routing: rules that send a program's traffic through the tunnel, around it
// or block it, by executable name or full path. Saved on their own after each change.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/engine/routing_rules.h"
#include "lib/ui/screens/routing_rules_screen_state.h"
#include "toolkit/async/future.h"
#include "toolkit/widgets/framework.h"

namespace app {

class WindowsProcessRoutingScreen : public toolkit::StatefulWidget {
 public:
  WindowsProcessRoutingScreen() : toolkit::StatefulWidget(toolkit::Key("app-routing-screen")) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class WindowsProcessRoutingScreenState
    : public RoutingRulesScreenState<WindowsProcessRoutingScreen, WindowsRouteEntry> {
 public:
  WindowsProcessRoutingScreenState();
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  // The key of the card of the rule at `index` ("app-rule-<n>").
  toolkit::Key ruleKey(size_t index) const;

 private:
  toolkit::Future<void> browse(int id);
  toolkit::Future<void> pickProcess(int id);
  // A file dialog or picker that did not open: logged, and told in a message bar.
  void tellPickFailed(const std::exception_ptr& failure);
  toolkit::WidgetRef buildBody(toolkit::BuildContext& context);
  toolkit::WidgetRef ruleCard(toolkit::BuildContext& context, size_t index);
};

}  // namespace app
