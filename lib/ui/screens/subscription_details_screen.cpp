/*
 * Lays out one subscription as a column of cards, with a button in the title bar that makes it the
 * active one. The screen holds its own copy of the subscription, and DetailsBody turns that copy
 * into widgets within a single build call, after measuring the labels so that all rows share one
 * label width. The account and traffic cards appear only when the service's information is
 * present. The button alone watches the connection provider, so a change of the active
 * subscription does not by itself lay out the cards again.
 */
#include "lib/ui/screens/subscription_details_screen.h"

#include <algorithm>

#include "lib/engine/xray_provider.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/l10n/local_formats.h"
#include "lib/ui/presentation/subscription_utils.h"
#include "lib/ui/presentation/traffic_usage.h"
#include "lib/ui/screens/subscription_screen.h"
#include "lib/ui/theme/app_theme.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/selectable_text.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/scroll.h"

namespace app {
namespace {

using namespace toolkit;

// The label column: as wide as the screen's widest label and a gap, so that no label wraps
// where there is room, but at least this and at most this share of a card's inside.
constexpr double kLeastLabelWidth = 120;
// A share of the card's inside and not of the screen, so the padding is taken off before this is
// applied.
constexpr double kLabelShare = 0.45;
// Added to the widest label, so that even the longest one does not touch its value.
constexpr double kLabelGap = 12;
// The page's and a card's padding on each side.
constexpr double kCardInset = 16 + 16;
// The labels that are measured for the column's width. A label passed to buildInfoRow needs its
// key here as well, or it has no say in the width and may wrap.
const char* const kLabelKeys[] = {"subscriptionDetails.name",        "subscriptionDetails.url",
                                  "subscriptionDetails.lastUpdated", "subscriptionDetails.serverCount",
                                  "subscriptionDetails.username",    "subscriptionDetails.uuid",
                                  "subscriptionDetails.daysLeft",    "subscriptionDetails.expires",
                                  "subscriptionDetails.trafficUsed", "subscriptionDetails.trafficLimit",
                                  "subscriptionDetails.lifetimeTraffic"};
// A track that stands apart from the card in either theme.
Color usageTrack(const ThemeData& theme) { return theme.colorScheme.onSurface.withOpacity(0.14); }

// Listens to the connection state alone, so only it follows the active subscription.
class SetActiveButton : public StatelessWidget {
 public:
  // The button owns its copy of the subscription, of which it uses just the id and the name.
  explicit SetActiveButton(Subscription subscription) : subscription(std::move(subscription)) {}
  WidgetRef build(BuildContext& context) const override {
    const AppLocalizations& l = AppLocalizations::of(context);
    XrayProvider& xray = context.watch<XrayProvider>();
    // Compared by id, so a subscription whose name or address has changed since this copy was made
    // is still recognised as the active one.
    const bool active = xray.activeSubscriptionId() == subscription.id;
    const ColorScheme& scheme = Theme::of(context).colorScheme;
    // Copied out for the callback, which then does not depend on this widget object when the tap
    // comes later.
    const std::string id = subscription.id;
    const std::string name = subscription.name;
    return IconButton({.icon = active ? Icons::checkCircle : Icons::radioUnchecked,
                       .onPressed =
                           [&context, id, name] {
                             unawaited(context.read<XrayProvider>().setActiveSubscription(id));
                             ScaffoldMessenger::of(context).showSnackBar(
                                 {.content = Text(AppLocalizations::of(context).tr("subscriptions.snackbarActive",
                                                                                   {{"name", name}})),
                                  .kind = SnackBarKind::done});
                           },
                       .tooltip = active ? l.tr("general.active") : l.tr("general.setActive"),
                       .color = active ? scheme.primary : scheme.onSurfaceVariant.withOpacity(0.5),
                       .key = Key("subscription-details-set-active")});
  }
  Subscription subscription;
};

// A short-lived helper and not a widget. It keeps references to the texts, the theme and the
// subscription, so it must not outlive the build call that creates it. The widgets it returns hold
// no callback into it.
class DetailsBody {
 public:
  DetailsBody(BuildContext& context, const Subscription& subscription)
      : l_(AppLocalizations::of(context)), theme_(Theme::of(context)), subscription_(subscription) {
    // The labels are measured in the very style they are drawn with, so this style has to be
    // complete before the loop below. A font change made later would make the measured width
    // wrong.
    labelStyle_ = theme_.textTheme.bodyMedium;
    labelStyle_.color = AppTheme::mutedText(theme_);
    double widest = 0;
    for (const char* key : kLabelKeys) widest = std::max(widest, TextShaper::current().measure(l_.tr(key), labelStyle_));
    // The inset counts once for each side: a window 400 wide leaves 400 - 2 * 32 = 336 inside a
    // card.
    const double inside = MediaQuery::of(context).size.width - 2 * kCardInset;
    // With 336 inside, the upper limit is 336 * 0.45 = 151.2, so a widest label of 100 gives 112,
    // raised to 120, while one of 150 gives 162, cut to 151.2. In a window 300 wide the share is
    // only 106.2. The inner max then lifts the limit to 120, because std::clamp requires that its
    // upper bound is not below its lower one.
    labelWidth_ = std::clamp(widest + kLabelGap, kLeastLabelWidth, std::max(kLeastLabelWidth, inside * kLabelShare));
  }

  WidgetRef build() {
    Widgets cards{buildBasicInfoCard()};
    // The information is optional. Without it the page goes straight from the basic card to the
    // servers card, and the two builders in between can take a plain reference because they are
    // called only here, after the check.
    if (subscription_.info) {
      cards.push_back(buildUserInfoCard(*subscription_.info));
      cards.push_back(buildTrafficInfoCard(*subscription_.info));
    }
    cards.push_back(buildServersCard());
    return SingleChildScrollView(Column(cards, {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 16}),
                                 {.padding = EdgeInsets::all(16)});
  }

 private:
  // The common frame of all cards: a bold title, a gap of 12, then the rows in the order given.
  // Dividers are not added here, so callers put them between their rows themselves.
  WidgetRef card(const std::string& title, Widgets rows) {
    TextStyle heading = theme_.textTheme.titleMedium;
    heading.fontWeight = 700;
    Widgets column{Text(title, {.style = heading}), SizedBox::height(12)};
    column.insert(column.end(), rows.begin(), rows.end());
    return Card({.child = Padding(EdgeInsets::all(16),
                                  Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch}))});
  }

  // One label and value pair. The label has the fixed width computed in the constructor, which
  // lines up the values across all cards, and the value takes the rest of the row. Both start at
  // the top, so a value of several lines keeps its label beside the first one.
  WidgetRef buildInfoRow(const std::string& label, const std::string& value, bool isUrl = false) {
    WidgetRef shown;
    if (isUrl) {
      // An address is shown in a monospaced font and can be selected, so the user can copy it from
      // here. Other values are plain text.
      TextStyle mono = theme_.textTheme.bodySmall;
      mono.fontFamily = kMonospaceFontFamily;
      mono.color = theme_.colorScheme.onSurface;
      shown = SelectableText(value, true, mono);
    } else {
      shown = Text(value, {.style = theme_.textTheme.bodyMedium});
    }
    return Padding(EdgeInsets::symmetric(0, 6), Row({SizedBox::width(labelWidth_, Text(label, {.style = labelStyle_})),
                                                     Expanded(shown)},
                                                    {.crossAxisAlignment = CrossAxisAlignment::start}));
  }

  // Needs nothing but the subscription itself, so this card can be shown before any account
  // information exists. The server count is the number of stored config ids.
  WidgetRef buildBasicInfoCard() {
    return card(l_.tr("subscriptionDetails.basicInfo"),
                {buildInfoRow(l_.tr("subscriptionDetails.name"), subscription_.name), Divider(16.0),
                 buildInfoRow(l_.tr("subscriptionDetails.url"), subscription_.url, true), Divider(16.0),
                 buildInfoRow(l_.tr("subscriptionDetails.lastUpdated"), formatSubscriptionDate(l_, subscription_.lastUpdated)),
                 Divider(16.0),
                 buildInfoRow(l_.tr("subscriptionDetails.serverCount"), std::to_string(subscription_.configIds.size()))});
  }

  WidgetRef buildUserInfoCard(const SubscriptionInfo& info) {
    // One colour carries the state throughout the pill: full strength for the text, 12% for the
    // fill and 50% for the border.
    const Color status = info.isActive ? AppTheme::positiveText(theme_) : AppTheme::negativeText(theme_);
    TextStyle pill = theme_.textTheme.labelMedium;
    pill.color = status;
    pill.fontWeight = 600;
    // Decided once and used for both rows. An unlimited subscription shows the same word for the
    // days left and for the expiry date, and neither the day count nor the stored date is then
    // formatted.
    const bool unlimited = isSubscriptionUnlimited(info);
    const std::string days = unlimited ? l_.tr("home.status.unlimited")
                                       : l_.tr("subscriptionDetails.daysValue", {{"days", std::to_string(displayDaysLeft(info))}});
    const std::string expires = unlimited ? l_.tr("home.status.unlimited") : localDate(l_, info.expiresAt, kSubscriptionDatePattern);
    return card(l_.tr("subscriptionDetails.userInfo"),
                {Align(Alignment::centerLeft(),
                       Container({.padding = EdgeInsets::symmetric(12, 4),
                                  .decoration = BoxDecoration{.color = status.withOpacity(0.12),
                                                              .border = BorderSide{status.withOpacity(0.5), 1},
                                                              .borderRadius = BorderRadius::circular(20)},
                                  .child = Text(info.isActive ? l_.tr("general.active") : l_.tr("general.inactive"),
                                                {.style = pill}),
                                  .key = Key("subscription-details-status")})),
                 SizedBox::height(8), buildInfoRow(l_.tr("subscriptionDetails.username"), info.username), Divider(16.0),
                 buildInfoRow(l_.tr("subscriptionDetails.uuid"), info.shortUuid), Divider(16.0),
                 buildInfoRow(l_.tr("subscriptionDetails.daysLeft"), days), Divider(16.0),
                 buildInfoRow(l_.tr("subscriptionDetails.expires"), expires)});
  }

  // Takes a ratio that is already known to exist. The same number drives the percentage, the
  // length of the bar and its colour, so the three cannot disagree. The sizes beside them are
  // formatted from the stored figures.
  WidgetRef buildTrafficProgressBar(const SubscriptionInfo& info, double ratio) {
    TextStyle percent = theme_.textTheme.titleMedium;
    percent.fontWeight = 700;
    TextStyle figures = theme_.textTheme.bodySmall;
    figures.color = AppTheme::mutedText(theme_);
    return Column({Row({Text(formatUsagePercent(l_, ratio), {.style = percent, .key = Key("traffic-usage-percent")}),
                        Spacer(),
                        Text(localSizeText(l_, info.trafficUsed) + " / " + localSizeText(l_, info.trafficLimit), {.style = figures})}),
                   SizedBox::height(8),
                   ClipRRect(BorderRadius::circular(4),
                             LinearProgressIndicator({.value = ratio,
                                                      .strokeWidth = 8,
                                                      .color = isHighTrafficUsage(ratio) ? Colors::red : Colors::green,
                                                      .backgroundColor = usageTrack(theme_),
                                                      .key = Key("traffic-usage-bar")})),
                   SizedBox::height(8)},
                  {.crossAxisAlignment = CrossAxisAlignment::stretch});
  }

  WidgetRef buildTrafficInfoCard(const SubscriptionInfo& info) {
    Widgets rows;
    // No ratio means there is nothing to measure the usage against, and the bar is left out. The
    // rows for used and limit follow in either case.
    if (std::optional<double> ratio = trafficUsageRatio(info)) rows.push_back(buildTrafficProgressBar(info, *ratio));
    rows.push_back(buildInfoRow(l_.tr("subscriptionDetails.trafficUsed"), localSizeText(l_, info.trafficUsed)));
    rows.push_back(Divider(16.0));
    rows.push_back(buildInfoRow(l_.tr("subscriptionDetails.trafficLimit"), localSizeText(l_, info.trafficLimit)));
    // The lifetime figure is compared as text, so exactly "0 B" hides the row. The divider is
    // added inside the same condition, so the card does not end in a stray line.
    if (info.lifetimeTrafficUsed != "0 B") {
      rows.push_back(Divider(16.0));
      rows.push_back(buildInfoRow(l_.tr("subscriptionDetails.lifetimeTraffic"), localSizeText(l_, info.lifetimeTrafficUsed)));
    }
    return card(l_.tr("subscriptionDetails.trafficInfo"), rows);
  }

  // States how many servers there are without listing them. The count comes from the same ids as
  // in the basic card, so the two numbers agree.
  WidgetRef buildServersCard() {
    TextStyle note = theme_.textTheme.bodySmall;
    note.color = AppTheme::mutedText(theme_);
    const std::string count = std::to_string(subscription_.configIds.size());
    return card(l_.tr("subscriptionDetails.servers"),
                {Row({Icon(Icons::server, 20.0, theme_.colorScheme.primary), SizedBox::width(8),
                      Expanded(Text(l_.tr("subscriptionDetails.serversAvailable", {{"count", count}}),
                                    {.style = theme_.textTheme.bodyMedium}))}),
                 SizedBox::height(8), Text(l_.tr("subscriptionDetails.serversDescription"), {.style = note})});
  }

  // References to objects owned elsewhere, valid for the one build call in which this helper
  // lives.
  const AppLocalizations& l_;
  const ThemeData& theme_;
  const Subscription& subscription_;
  TextStyle labelStyle_;
  // Holds the least width only until the constructor has measured the labels.
  double labelWidth_ = kLeastLabelWidth;
};

}  // namespace

WidgetRef SubscriptionDetailsScreen::build(BuildContext& context) const {
  // The helper is a temporary: it is built, asked for its widgets and destroyed within this
  // expression. The button gets a copy of the subscription, so it can be rebuilt on its own.
  return Scaffold({.appBar = AppBar({.title = Text(subscription.name),
                                     .actions = {SetActiveButton(subscription)}}),
                   .body = DetailsBody(context, subscription).build()});
}

}  // namespace app
