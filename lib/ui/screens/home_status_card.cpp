/*
 * Draws the figures of one subscription as a bordered card. build turns the info into
 * StatusCardFigures first and then only lays them out: which cells, bar and date line appear
 * follows from which optional figures are set. The cells come from metric, and textOf turns a
 * CardText into words of the current language. Theme and language are read from the context on
 * each build, and nothing is kept between builds.
 */
#include "lib/ui/screens/home_status_card.h"

#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/l10n/local_formats.h"
#include "lib/ui/screens/home_status_figures.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/theme.h"

namespace app {

using namespace toolkit;

namespace {

std::string textOf(const AppLocalizations& l10n, const CardText& text) {
  // The service's own texts are sizes: their decimal mark and unit follow the language.
  if (text.key.empty()) return localSizeText(l10n, text.literal);
  // A text with a key comes from the string table, with the figures' parameters put into it.
  TrParams params(text.params.begin(), text.params.end());
  return l10n.tr(text.key, params);
}

// One cell: icon and label in a row, the value centred below. Both texts stay on one line and end
// in an ellipsis when too long; Flexible is what lets the label give way beside its icon. Without
// a valueColor the value takes the on-surface colour.
WidgetRef metric(const ThemeData& theme, const IconData& icon, const std::string& label, const std::string& value,
                 std::optional<Color> valueColor, Key key) {
  TextStyle labelStyle = theme.textTheme.labelSmall;
  labelStyle.color = theme.colorScheme.onSurfaceVariant;
  TextStyle valueStyle = theme.textTheme.titleSmall;
  valueStyle.fontWeight = 700;
  valueStyle.color = valueColor.value_or(theme.colorScheme.onSurface);
  return Column(
      {Row({Icon(icon, 16, theme.colorScheme.primary),
            Flexible(Text(label, {.style = labelStyle, .maxLines = 1, .overflow = TextOverflow::ellipsis,
                                  .softWrap = false}))},
           {.mainAxisSize = MainAxisSize::min, .spacing = 4}),
       SizedBox::height(4),
       Text(value, {.style = valueStyle, .maxLines = 1, .overflow = TextOverflow::ellipsis,
                    .textAlign = TextAlign::center, .softWrap = false, .key = key})},
      {.mainAxisSize = MainAxisSize::min});
}

}  // namespace

WidgetRef SubscriptionStatusBar::build(BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  const ColorScheme& scheme = theme.colorScheme;
  const AppLocalizations& l10n = AppLocalizations::of(context);
  // No moment is passed, so the figures are worked out for the time of this build and the time
  // left moves on only with another build.
  const StatusCardFigures figures = statusCardFigures(info);

  const IconData& statusIcon = figures.statusIcon == StatusIcon::daysLeft ? Icons::eventAvailable
                               : figures.statusIcon == StatusIcon::active ? Icons::checkCircleOutline
                                                                          : Icons::eventBusy;
  // The status cell is there in any case, the other two only with a figure. Its colour follows
  // `active` and not the icon, so an inactive subscription with days left shows the calendar icon
  // beside a value in the error colour.
  Widgets cells{metric(theme, statusIcon, l10n.tr("home.status.status"), textOf(l10n, figures.status),
                       figures.active ? scheme.primary : scheme.error, Key("status-value"))};
  if (figures.used) {
    cells.push_back(metric(theme, Icons::swapVert, l10n.tr("home.status.trafficUsed"), localSizeText(l10n, *figures.used), std::nullopt,
                           Key("status-used")));
  }
  if (figures.limit) {
    cells.push_back(metric(theme, Icons::flag, l10n.tr("home.status.trafficLimit"), textOf(l10n, *figures.limit),
                           std::nullopt, Key("status-limit")));
  }

  // Cells that do not fit the width go on to a further line, 20 apart sideways and 12 between
  // lines.
  Widgets rows{Wrap(cells, {.spacing = 20, .runSpacing = 12, .alignment = WrapAlignment::center})};
  if (figures.trafficProgress) {
    rows.push_back(SizedBox::height(12));
    // The box fixes the height at 6 and leaves the width to the stretching column. A radius of 3,
    // half that height, makes the ends round; a progress of 0.25 fills a quarter.
    rows.push_back(ClipRRect(BorderRadius::circular(3),
                             SizedBox({std::nullopt, 6.0,
                                       LinearProgressIndicator({.value = *figures.trafficProgress,
                                                                .color = scheme.primary,
                                                                .backgroundColor = scheme.surfaceVariant,
                                                                .key = Key("status-traffic-bar")})})));
  }
  if (figures.inactiveSince) {
    // The date is already in local time here; the pattern gives year, short month and day.
    const std::string date = localDate(l10n, *figures.inactiveSince, "yMMMd");
    TextStyle since = theme.textTheme.bodySmall;
    since.color = scheme.error;
    rows.push_back(SizedBox::height(10));
    rows.push_back(Text(l10n.tr("profile.subscriptionInactiveDate", {{"date", date}}),
                        {.style = since, .textAlign = TextAlign::center, .key = Key("status-inactive-since")}));
  }

  // Stretching gives the traffic bar the card's full width, while the minimal main size keeps the
  // card as tall as its rows.
  return Container({.padding = EdgeInsets::symmetric(16, 14),
                    .decoration = BoxDecoration{.color = scheme.surface,
                                                .border = BorderSide{scheme.outline, 1},
                                                .borderRadius = BorderRadius::circular(20)},
                    .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min})});
}

}  // namespace app
