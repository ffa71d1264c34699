/*
 * Builds the page on which the user edits host-matching rules, one card to a rule. The loading
 * flags, the draft and the rows come from the RoutingRulesScreenState base, which learns from
 * kSiteRules how to fetch, store and convert this kind of rule. build() makes the scaffold,
 * buildBody() picks between progress, failure and the rules, and ruleCard() draws one rule from
 * draft_ and rows_ at the same index. Edits go the other way: each control's callback changes the
 * entry through rows_, naming the rule by its id and giving the delay that suits typing or
 * choosing.
 */
#include "lib/ui/screens/windows_site_routing_screen.h"

#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/widgets/routing_rule_parts.h"
#include "lib/ui/widgets/settings_autosave.h"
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

// Ties the shared rule screen to site rules: the two plugin calls, the conversions for their
// answer and payload, and the text of a rule's one text field, which is its list of values joined
// into a string.
const RoutingRuleKind<SiteRouteEntry> kSiteRules{
    .load = &XrayPluginClient::getSiteRouting,
    .save = &XrayPluginClient::setSiteRouting,
    .fromAnswer = siteRulesFromAnswer,
    .payload = siteRoutingPayload,
    .fieldText = [](const SiteRouteEntry& entry) { return joinSiteValues(entry.values); },
};

}  // namespace

// The literals are the type values held in the rules, not shown text, so they must stay as they
// are when a translation changes. A type added to kSiteRuleTypes without a line here would show
// its raw name in the dropdown.
std::string localizedMatchType(const std::string& type, const AppLocalizations& localizations) {
  if (type == "domain") return localizations.tr("siteRouting.matchType.domain");
  if (type == "domain_suffix") return localizations.tr("siteRouting.matchType.domainSuffix");
  if (type == "domain_keyword") return localizations.tr("siteRouting.matchType.domainKeyword");
  if (type == "domain_regex") return localizations.tr("siteRouting.matchType.domainRegex");
  return type;
}

std::unique_ptr<StateBase> SiteRoutingScreen::createState() const { return std::make_unique<SiteRoutingScreenState>(); }

SiteRoutingScreenState::SiteRoutingScreenState() : RoutingRulesScreenState(kSiteRules) {}

// Must give the same text as the card's own key in ruleCard(). It uses the row's id and not its
// position: a row with id 7 at index 2 gives "site-rule-7".
Key SiteRoutingScreenState::ruleKey(size_t index) const { return Key("site-rule-" + std::to_string(rows_.at(index).id)); }

// Reads draft_ and rows_ at one index, so both must hold the same rules in the same order when the
// card is built.
WidgetRef SiteRoutingScreenState::ruleCard(BuildContext& context, size_t index) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const SiteRouteEntry& entry = draft_->entries[index];
  // The callbacks below run after this build, when rules may have been added or deleted, so they
  // capture the id by value and not the index or the entry reference.
  const int id = rows_[index].id;
  std::vector<std::pair<std::string, std::string>> types;
  for (const char* type : kSiteRuleTypes) types.emplace_back(type, localizedMatchType(type, l10n));
  // The field's label stands above its box: the delete button lines up with the box, at the foot.
  WidgetRef typeRow = Row({Expanded(routingDropdown(l10n.tr("siteRouting.matchType.label"), entry.type, types,
                                                    [this, id](const std::string& type) {
                                                      // A choice is complete as soon as it is made, so
                                                      // this and the mode use kSettingsChoiceDelay, while
                                                      // the text field uses kSettingsTypingDelay.
                                                      rows_.change(id, [&](SiteRouteEntry& e) { e.type = type; },
                                                                   kSettingsChoiceDelay);
                                                    },
                                                    Key("site-rule-type"))),
                           IconButton({.icon = Icons::deleteIcon,
                                       .onPressed = [this, id] { rows_.remove(id); },
                                       .tooltip = l10n.tr("general.delete"),
                                       .key = Key("site-rule-delete")})},
                          {.crossAxisAlignment = CrossAxisAlignment::end, .spacing = 4});
  // The row owns the controller and the field only borrows it, so the typed text outlives a
  // rebuild of the card.
  WidgetRef values = TextField({.controller = rows_[index].controller.get(),
                                .decoration = {.labelText = l10n.tr("siteRouting.value.label"),
                                               .hintText = l10n.tr("siteRouting.valueHint"),
                                               .isDense = true},
                                .maxLines = 0,
                                .minLines = 2,
                                .keyboardType = TextInputType::multiline,
                                .onChanged =
                                    [this, id](const std::string& text) {
                                      // Splits the whole text again on each change and replaces
                                      // the list, so a value the user erases leaves the rule too.
                                      // The controller is not written back, which leaves the text
                                      // as typed.
                                      rows_.change(id, [&](SiteRouteEntry& e) { e.values = splitSiteValues(text); },
                                                   kSettingsTypingDelay);
                                    },
                                .key = Key("site-rule-values")});
  WidgetRef modeRow = routingDropdown(
      l10n.tr("siteRouting.mode.label"), entry.mode,
      routingModeChoices(l10n.tr("siteRouting.mode.proxy"), l10n.tr("siteRouting.mode.direct"),
                         l10n.tr("siteRouting.mode.block")),
      [this, id](const std::string& mode) {
        rows_.change(id, [&](SiteRouteEntry& e) { e.mode = mode; }, kSettingsChoiceDelay);
      },
      Key("site-rule-mode"));
  // The controls inside have the same keys in every card; only the id in the card's key tells one
  // rule's controls from another's.
  return Card({.child = Padding(EdgeInsets::all(12),
                                Column({typeRow, values, modeRow}, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                    .mainAxisSize = MainAxisSize::min,
                                                                    .spacing = 12})),
               .margin = EdgeInsets{0, 0, 0, 12},
               .key = Key("site-rule-" + std::to_string(id))});
}

WidgetRef SiteRoutingScreenState::buildBody(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  // The loading and failure checks must stay ahead of the list, because draft_ is dereferenced
  // below without a check of its own.
  if (loading_) return Center(CircularProgressIndicator());
  if (loadError_) {
    return routingLoadFailedView(context, l10n.tr("siteRouting.error"), *loadError_, [this] { unawaited(loadRouting()); });
  }
  WidgetRef list;
  if (draft_->entries.empty()) {
    list = Center(Padding(EdgeInsets::all(24), Text(l10n.tr("siteRouting.empty"), {.style = theme.textTheme.bodyMedium,
                                                                                   .textAlign = TextAlign::center})));
  } else {
    // Cards are built when the list asks for them, with the page's context and not the item's, so
    // the localizations are looked up from the page.
    BuildContext* page = &context;
    list = ListView::builder(
        int(draft_->entries.size()), [this, page](BuildContext&, int index) { return ruleCard(*page, size_t(index)); },
        {.padding = EdgeInsets{16, 0, 16, 0}, .key = Key("site-rules-list")});
  }
  TextStyle note = theme.textTheme.bodyMedium;
  note.color = theme.colorScheme.primary;
  note.fontWeight = 600;
  // The description keeps its own height and Expanded gives the list the rest, so only the rules
  // scroll.
  return Column({Padding(EdgeInsets::all(16),
                         Column({Text(l10n.tr("siteRouting.description"), {.style = theme.textTheme.bodyMedium}),
                                 Text(l10n.tr("siteRouting.note"), {.style = note})},
                                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min,
                                 .spacing = 8})),
                 Expanded(list)},
                {.crossAxisAlignment = CrossAxisAlignment::stretch});
}

WidgetRef SiteRoutingScreenState::build(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  WidgetRef add;
  if (!loading_ && !loadError_) {  // after a failed load a new rule would replace the stored ones
    add = FloatingActionButton({.onPressed = [this] { rows_.add(); },
                                .icon = Icons::add,
                                .label = Text(l10n.tr("siteRouting.addRule")),
                                .key = Key("site-routing-add")});
  }
  return Scaffold({.appBar = AppBar({.title = Text(l10n.tr("siteRouting.title"))}),
                   .body = buildBody(context),
                   .floatingActionButton = add});
}

}  // namespace app
