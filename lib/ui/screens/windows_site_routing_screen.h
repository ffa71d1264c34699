// Per-site routing: rules that match host names (whole domain, suffix, keyword or regular
// expression) and send the matching traffic through the tunnel, around it or block it. Saved
// on their own after each change.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/engine/routing_rules.h"
#include "lib/ui/screens/routing_rules_screen_state.h"
#include "toolkit/widgets/framework.h"

namespace app {

class AppLocalizations;

// The shown name of a match type; any other text as it is.
std::string localizedMatchType(const std::string& type, const AppLocalizations& localizations);

class SiteRoutingScreen : public toolkit::StatefulWidget {
 public:
  SiteRoutingScreen() : toolkit::StatefulWidget(toolkit::Key("site-routing-screen")) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class SiteRoutingScreenState : public RoutingRulesScreenState<SiteRoutingScreen, SiteRouteEntry> {
 public:
  SiteRoutingScreenState();
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  // The key of the card of the rule at `index` ("site-rule-<n>").
  toolkit::Key ruleKey(size_t index) const;

 private:
  toolkit::WidgetRef buildBody(toolkit::BuildContext& context);
  toolkit::WidgetRef ruleCard(toolkit::BuildContext& context, size_t index);
};

}  // namespace app
