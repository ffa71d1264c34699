/*
 * Edits the rules that route single programs, matched by name or by path. The base class
 * RoutingRulesScreenState is given a table of how such rules are loaded, saved and decoded; the
 * code here draws the cards and fills in a rule from the file chooser or the process picker. Edits
 * go through rows_, which takes the rule's id, the change and a save delay. Cards are drawn by
 * index but act by id, because an index can come to mean another rule while a handler or a dialog
 * is waiting.
 */
#include "lib/ui/screens/windows_process_routing_screen.h"

#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/windows_process_picker_dialog.h"
#include "lib/ui/widgets/routing_rule_parts.h"
#include "lib/ui/widgets/settings_autosave.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/text_field.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/scroll.h"

namespace app {

using namespace toolkit;

namespace {

// Binds the shared rule screen to process rules: the plugin calls to load and save, the decoder,
// the payload and the entry member that the text field shows. Load, save and decoding must agree
// on one format, so change them together.
const RoutingRuleKind<WindowsRouteEntry> kProcessRules{
    .load = &XrayPluginClient::getProcessRouting,
    .save = &XrayPluginClient::setProcessRouting,
    .fromAnswer = processRulesFromAnswer,
    .payload = processRoutingPayload,
    .fieldText = [](const WindowsRouteEntry& entry) { return entry.value; },
};

}  // namespace

std::unique_ptr<StateBase> WindowsProcessRoutingScreen::createState() const {
  return std::make_unique<WindowsProcessRoutingScreenState>();
}

WindowsProcessRoutingScreenState::WindowsProcessRoutingScreenState() : RoutingRulesScreenState(kProcessRules) {}

Key WindowsProcessRoutingScreenState::ruleKey(size_t index) const {
  // Uses the row's id, so a rule keeps its key when one above it is removed: with ids 4, 5, 6,
  // deleting 4 moves 5 to index 0 but its key stays "app-rule-5". The card in ruleCard builds the
  // same text, and the two must match.
  return Key("app-rule-" + std::to_string(rows_.at(index).id));
}

// Logs the details and shows the user a general message. It needs the context, so both callers
// wait under whileMounted before they get here.
void WindowsProcessRoutingScreenState::tellPickFailed(const std::exception_ptr& failure) {
  appLog("Choosing a program failed: " + describeError(failure));
  SettingsMessageHost::of(context()).queueFailure(AppLocalizations::of(context()).tr("appRouting.pickFailed"));
}

Future<void> WindowsProcessRoutingScreenState::browse(int id) {
  try {
    const std::string path = co_await whileMounted(draft_->plugin->pickExePath());
    // An empty path means nothing was chosen; the rule keeps its value.
    if (path.empty()) co_return;
    // Looked up again after the wait, since the rule may have been moved or removed meanwhile. If
    // it is gone, the choice is dropped.
    const std::optional<size_t> index = rows_.indexOf(id);
    if (!index) co_return;
    // The visible text and the stored entry are separate, so both are set: without this line the
    // field would go on showing the old value, and without the next the choice would not be saved.
    rows_[*index].controller->setText(path);
    rows_.change(id, [&](WindowsRouteEntry& entry) { entry.value = path; }, kSettingsChoiceDelay);
  } catch (...) {
    tellPickFailed(std::current_exception());
  }
}

// Works like browse(), but with a process from the picker. Only the name is kept: a process id
// belongs to one run of a program and could not identify it later.
Future<void> WindowsProcessRoutingScreenState::pickProcess(int id) {
  try {
    const std::optional<WindowsProcessInfo> picked =
        co_await whileMounted(showWindowsProcessPicker(context(), *draft_->plugin));
    if (!picked) co_return;
    const std::optional<size_t> index = rows_.indexOf(id);
    if (!index) co_return;
    rows_[*index].controller->setText(picked->name);
    rows_.change(id,
                 [&](WindowsRouteEntry& entry) {
                   // Sets the type together with the value, so a bare name is never stored as a
                   // path.
                   entry.type = "name";
                   entry.value = picked->name;
                 },
                 kSettingsChoiceDelay);
  } catch (...) {
    tellPickFailed(std::current_exception());
  }
}

// Draws one rule from two parallel lists: draft_->entries holds the values and rows_ the id and
// text controller at the same index. The references taken here serve this build only; the handlers
// capture `this` and the id.
WidgetRef WindowsProcessRoutingScreenState::ruleCard(BuildContext& context, size_t index) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const WindowsRouteEntry& entry = draft_->entries[index];
  const int id = rows_[index].id;
  // Any type other than "path" is treated as a name and gets the process picker.
  const bool byPath = entry.type == "path";
  // The field's label stands above its box: the delete button lines up with the box, at the foot.
  WidgetRef typeRow = Row(
      {Expanded(routingDropdown(l10n.tr("appRouting.type.label"), entry.type,
                                {{"name", l10n.tr("appRouting.type.name")}, {"path", l10n.tr("appRouting.type.path")}},
                                [this, id](const std::string& type) {
                                  // Changes only the type; the value stays, so a name already
                                  // typed remains in the field after switching to a path. A choice
                                  // is complete at once, hence the choice delay and not the typing
                                  // delay.
                                  rows_.change(id, [&](WindowsRouteEntry& e) { e.type = type; }, kSettingsChoiceDelay);
                                },
                                Key("app-rule-type"))),
       IconButton({.icon = Icons::deleteIcon,
                   .onPressed = [this, id] { rows_.remove(id); },
                   .tooltip = l10n.tr("general.delete"),
                   .key = Key("app-rule-delete")})},
      {.crossAxisAlignment = CrossAxisAlignment::end, .spacing = 4});
  // The button follows the rule's type: the file chooser yields a full path, the process picker a
  // name.
  WidgetRef pickButton =
      byPath ? IconButton({.icon = Icons::folder,
                           .onPressed = [this, id] { unawaited(browse(id)); },
                           .tooltip = l10n.tr("appRouting.browse"),
                           .key = Key("app-rule-browse")})
             : IconButton({.icon = Icons::apps,
                           .onPressed = [this, id] { unawaited(pickProcess(id)); },
                           .tooltip = l10n.tr("appRouting.pickProcess"),
                           .key = Key("app-rule-pick")});
  // The controller belongs to the row and not to the card, so the text outlives a rebuild. Its
  // changes use the typing delay, which lets a run of keystrokes end in one save.
  WidgetRef valueRow = Row({Expanded(TextField({.controller = rows_[index].controller.get(),
                                                .decoration = {.labelText = l10n.tr("appRouting.value.label"),
                                                               .hintText = l10n.tr("appRouting.valueHint"),
                                                               .isDense = true},
                                                .onChanged =
                                                    [this, id](const std::string& text) {
                                                      rows_.change(id, [&](WindowsRouteEntry& e) { e.value = text; },
                                                                   kSettingsTypingDelay);
                                                    },
                                                .key = Key("app-rule-value")})),
                            pickButton},
                           {.crossAxisAlignment = CrossAxisAlignment::end, .spacing = 4});
  WidgetRef modeRow = routingDropdown(
      l10n.tr("appRouting.mode.label"), entry.mode,
      routingModeChoices(l10n.tr("appRouting.mode.proxy"), l10n.tr("appRouting.mode.direct"),
                         l10n.tr("appRouting.mode.block")),
      [this, id](const std::string& mode) {
        rows_.change(id, [&](WindowsRouteEntry& e) { e.mode = mode; }, kSettingsChoiceDelay);
      },
      Key("app-rule-mode"));
  return Card({.child = Padding(EdgeInsets::all(12),
                                Column({typeRow, valueRow, modeRow}, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                      .mainAxisSize = MainAxisSize::min,
                                                                      .spacing = 12})),
               .margin = EdgeInsets{0, 0, 0, 12},
               .key = Key("app-rule-" + std::to_string(id))});
}

WidgetRef WindowsProcessRoutingScreenState::buildBody(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  // Waiting and failure are handled before the entries are read, so an empty draft after a failed
  // load is not presented as "no rules".
  if (loading_) return Center(CircularProgressIndicator());
  if (loadError_) {
    return routingLoadFailedView(context, l10n.tr("appRouting.error"), *loadError_, [this] { unawaited(loadRouting()); });
  }
  WidgetRef list;
  if (draft_->entries.empty()) {
    list = Center(Padding(EdgeInsets::all(24), Text(l10n.tr("appRouting.empty"), {.style = theme.textTheme.bodyMedium,
                                                                                  .textAlign = TextAlign::center})));
  } else {
    // The item builder runs after this method has returned, so it keeps a pointer to the page's
    // context and ignores the one it is given.
    BuildContext* page = &context;
    list = ListView::builder(
        int(draft_->entries.size()), [this, page](BuildContext&, int index) { return ruleCard(*page, size_t(index)); },
        {.padding = EdgeInsets{16, 0, 16, 0}, .key = Key("app-rules-list")});
  }
  return Column({Padding(EdgeInsets::all(16), Text(l10n.tr("appRouting.description"), {.style = theme.textTheme.bodyMedium})),
                 Expanded(list)},
                {.crossAxisAlignment = CrossAxisAlignment::stretch});
}

WidgetRef WindowsProcessRoutingScreenState::build(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  // Stays empty while loading or after a failure, and the scaffold then gets no button.
  WidgetRef add;
  if (!loading_ && !loadError_) {  // after a failed load a new rule would replace the stored ones
    add = FloatingActionButton({.onPressed = [this] { rows_.add(); },
                                .icon = Icons::add,
                                .label = Text(l10n.tr("appRouting.addRule")),
                                .key = Key("app-routing-add")});
  }
  return Scaffold({.appBar = AppBar({.title = Text(l10n.tr("appRouting.title"))}),
                   .body = buildBody(context),
                   .floatingActionButton = add});
}

}  // namespace app
