// Per-application routing: rules that send a program's traffic through the tunnel, around it
// or block it, by executable name or full path. Saved on their own after each change.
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

class SettingsAutosave;

class WindowsProcessRoutingScreen : public toolkit::StatefulWidget {
 public:
  WindowsProcessRoutingScreen() : toolkit::StatefulWidget(toolkit::Key("app-routing-screen")) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class WindowsProcessRoutingScreenState : public toolkit::State<WindowsProcessRoutingScreen> {
 public:
  WindowsProcessRoutingScreenState();
  ~WindowsProcessRoutingScreenState() override;
  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  bool loading() const { return loading_; }
  const std::vector<WindowsRouteEntry>& entries() const;
  // The key of the card of the rule at `index` ("app-rule-<n>").
  toolkit::Key ruleKey(size_t index) const;

  // What a save pass works on; it outlives the screen when leaving flushes a change.
  struct Draft;

 private:
  toolkit::Future<void> loadRouting();
  toolkit::Future<void> browse(int id);
  toolkit::Future<void> pickProcess(int id);
  SettingsAutosave& autosave();
  toolkit::WidgetRef buildBody(toolkit::BuildContext& context);
  toolkit::WidgetRef ruleCard(toolkit::BuildContext& context, size_t index);

  bool loading_ = true;
  std::optional<std::string> loadError_;
  std::shared_ptr<Draft> draft_;
  RuleRowList<WindowsRouteEntry> rows_;
  std::unique_ptr<SettingsAutosave> autosave_;
};

}  // namespace app
