// Per-site routing: rules that match host names (whole domain, suffix, keyword or regular
// expression) and send the matching traffic through the tunnel, around it or block it. Saved
// on their own after each change.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/models/routing_rules.h"
#include "lib/screens/routing_rule_rows.h"
#include "toolkit/async/future.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/text_editing.h"

namespace app {

class AppLocalizations;
class SettingsAutosave;

// The shown name of a match type; any other text as it is.
std::string localizedMatchType(const std::string& type, const AppLocalizations& localizations);

class SiteRoutingScreen : public toolkit::StatefulWidget {
 public:
  SiteRoutingScreen() : toolkit::StatefulWidget(toolkit::Key("site-routing-screen")) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class SiteRoutingScreenState : public toolkit::State<SiteRoutingScreen> {
 public:
  SiteRoutingScreenState();
  ~SiteRoutingScreenState() override;
  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  bool loading() const { return loading_; }
  const std::vector<SiteRouteEntry>& entries() const;
  // The key of the card of the rule at `index` ("site-rule-<n>").
  toolkit::Key ruleKey(size_t index) const;

  // What a save pass works on; it outlives the screen when leaving flushes a change.
  struct Draft;

 private:
  toolkit::Future<void> loadRouting();
  SettingsAutosave& autosave();
  toolkit::WidgetRef buildBody(toolkit::BuildContext& context);
  toolkit::WidgetRef ruleCard(toolkit::BuildContext& context, size_t index);

  bool loading_ = true;
  std::optional<std::string> loadError_;
  std::shared_ptr<Draft> draft_;
  RuleRowList<SiteRouteEntry> rows_;
  std::unique_ptr<SettingsAutosave> autosave_;
};

}  // namespace app
