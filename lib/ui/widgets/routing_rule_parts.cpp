/*
 * Supplies building blocks for screens that edit routing rules: a view for a failed load, a
 * labelled dropdown and the choices of a route mode. They keep no state of their own; the caller
 * passes in the current value and gets changes back through callbacks. The mode choices are pairs
 * in the form the dropdown takes, so one can be passed straight to the other.
 */
#include "lib/ui/widgets/routing_rule_parts.h"

#include "lib/engine/routing_rules.h"
#include "lib/ui/l10n/app_localizations.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/theme.h"

namespace app {

using namespace toolkit;

// `title` and `error` are shown as given, so the caller translates them; only the button's label
// is looked up here.
WidgetRef routingLoadFailedView(BuildContext& context, const std::string& title, const std::string& error,
                                std::function<void()> refresh) {
  const ThemeData& theme = Theme::of(context);
  const AppLocalizations& l10n = AppLocalizations::of(context);
  return Center(Padding(
      EdgeInsets::all(24),
      Column({Text(title, {.style = theme.textTheme.titleMedium, .textAlign = TextAlign::center}),
              Text(error, {.style = theme.textTheme.bodySmall, .textAlign = TextAlign::center}),
              FilledButton({.onPressed = std::move(refresh),
                            .child = Row({Icon(Icons::refresh, 18, theme.colorScheme.onPrimary),
                                          Text(l10n.tr("general.refresh"))},
                                         {.mainAxisSize = MainAxisSize::min, .spacing = 8}),
                            .key = Key("routing-refresh")})},
             {.mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min, .spacing = 12})));
}

WidgetRef routingDropdown(const std::string& label, const std::string& value,
                          const std::vector<std::pair<std::string, std::string>>& choices,
                          std::function<void(const std::string&)> onChanged, Key key) {
  std::vector<MenuItem<std::string>> items;
  // The first of each pair is the value reported to the caller, the second only the text shown,
  // cut with an ellipsis when too long.
  for (const auto& [choice, shown] : choices) {
    items.push_back({choice, Text(shown, {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
  }
  // The field may report no choice; that is swallowed, so `onChanged` is called only with a real
  // value.
  return DropdownButtonFormField<std::string>(
      {.value = value,
       .items = std::move(items),
       .onChanged = [onChanged = std::move(onChanged)](std::optional<std::string> chosen) {
         if (chosen) onChanged(*chosen);
       },
       .labelText = label,
       .key = std::move(key)});
}

// Labels are matched to modes by position: `direct` goes with `kRouteModes[1]`, for example.
// Reordering that array without changing this line would put labels on the wrong modes.
std::vector<std::pair<std::string, std::string>> routingModeChoices(std::string proxy, std::string direct,
                                                                    std::string block) {
  return {{kRouteModes[0], std::move(proxy)}, {kRouteModes[1], std::move(direct)}, {kRouteModes[2], std::move(block)}};
}

}  // namespace app
