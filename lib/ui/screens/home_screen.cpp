/*
 * Runs the home tab: it lists the servers, keeps their latencies measured, and starts connects,
 * refreshes and the pages opened from here. Each build past loading takes the list from
 * XrayProvider when its version has moved, sorts it for display and schedules the measuring for
 * after the frame. Coroutines wait through whileMounted, and post-frame callbacks test the state's
 * lifetime before they touch it; both report through snack bars. buildBody fills displayed_ and
 * subscriptionServers_ before it creates the buttons whose handlers dereference them.
 */
#include "lib/ui/screens/home_screen.h"

#include <algorithm>

#include "lib/engine/xray_provider.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/presentation/subscription_utils.h"
#include "lib/ui/screens/add_config_screen.h"
#include "lib/ui/screens/config_details_screen.h"
#include "lib/ui/screens/connect_failure_text.h"
#include "lib/ui/screens/home_connect_button.h"
#include "lib/ui/screens/home_status_card.h"
#include "lib/ui/screens/profile_screen.h"
#include "lib/ui/screens/root_tabs_screen.h"
#include "lib/ui/screens/subscription_failure_text.h"
#include "lib/ui/screens/subscription_screen.h"
#include "lib/ui/widgets/failure_message.h"
#include "lib/ui/widgets/server_grid_item.h"
#include "lib/ui/widgets/theme_toggle_button.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/images.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/menus.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/backdrop.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focusable.h"
#include "toolkit/widgets/scroll.h"

namespace app {

using namespace toolkit;

namespace {

// The banner's default while a step is running; a result gets the longer default below. A caller
// can override either with a duration of its own.
constexpr Duration kProgressMessage{2000};
constexpr Duration kResultMessage{3000};
constexpr Duration kHintMessage{3000};
constexpr double kHeroMaxWidth = 560;
constexpr double kHeroSidePadding = 16;
// Room below the grid and the empty state: the floating add button has a band of its own
// beneath the list, so the list's end needs none for it.
constexpr double kListEndPadding = 16;

// Makes order and duplicates irrelevant when two lists are compared: "a, b" and "b, a" give equal
// sets.
std::set<std::string> idSetOf(const std::vector<std::string>& ids) { return {ids.begin(), ids.end()}; }

// Cells are at most 260 wide and 200 high, while buildBody holds the tile inside to 240 by 190 and
// centres it.
const MaxCrossAxisExtentGrid kServerGrid{.maxCrossAxisExtent = 260,
                                         .mainAxisExtent = 200,
                                         .mainAxisSpacing = 10,
                                         .crossAxisSpacing = 10};

}  // namespace

std::unique_ptr<StateBase> HomeScreen::createState() const { return std::make_unique<HomeScreenState>(); }

void HomeScreenState::initState() {
  // The start-up steps, once the first frame is drawn, each started without waiting for the
  // one before.
  auto alive = lifetime();
  WidgetsBinding::instance().addPostFrameCallback([this, alive](Duration) {
    // `alive` is a captured copy and can be asked after the state has gone, while mounted()
    // belongs to the state itself; the order of the two tests therefore matters.
    if (!alive.alive() || !mounted()) return;
    unawaited(maybePromptLanguage());
    unawaited(checkForAppUpdate());
    context().read<XrayProvider>().clearLatencyCache();
  });
}

// A service set on the widget wins over the one from the app's environment; an empty option means
// none was set.
std::string HomeScreenState::emojiService() {
  if (!widget().options.emojiServiceBase.empty()) return widget().options.emojiServiceBase;
  return context().read<AppServices>().environment.emojiServiceBase;
}

// Only the mode is stored. The rebuild that setState causes sorts the list again and changes the
// label beside the menu.
void HomeScreenState::setSortMode(HomeSortMode mode) {
  setState([this, mode] { sortMode_ = mode; });
}

// Watching the provider makes this run on its changes, which is also how a new connect failure is
// noticed. Telling it from here is fine because tellNewConnectFailure only schedules its message
// for after the frame.
WidgetRef HomeScreenState::build(BuildContext& context) {
  XrayProvider& xray = context.watch<XrayProvider>();
  tellNewConnectFailure(xray);
  const AppLocalizations& l10n = AppLocalizations::of(context);
  return Scaffold(
      {.appBar = AppBar({.leading = ThemeToggleButton(),
                         .title = ImageAsset(kHeaderImage, {.height = 28, .cacheHeight = kHeaderImageCacheHeight}),
                         .actions = {IconButton({.icon = Icons::refresh,
                                                 .onPressed = [this] { unawaited(refresh()); },
                                                 .tooltip = l10n.tr("general.refresh"),
                                                 .key = Key("home-refresh")})},
                         .centerTitle = true,
                         .backgroundColor = Color::transparent()}),
       .body = buildBody(context, xray),
       .floatingActionButton = FloatingActionButton({.onPressed = [this] { openAddSheet(); },
                                                     .icon = Icons::add,
                                                     .key = Key("home-add")}),
       .backgroundColor = Color::transparent()});
}

// The steps depend on each other: the server list must be current before it is sorted, and sorted
// before the hero section and the grid use it. While loading, none of them run, so no measurement
// or background refresh starts from a list that is still being read.
WidgetRef HomeScreenState::buildBody(BuildContext& context, XrayProvider& xray) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  if (xray.isLoading()) {
    return Center(Column({CircularProgressIndicator(), Text(l10n.tr("home.loading"))},
                         {.mainAxisSize = MainAxisSize::min, .spacing = 16}),
                  Key("home-loading"));
  }
  // Must come before the next line, which dereferences subscriptionServers_. The result tells
  // afterBodyFrame whether it has to compare ids at all.
  const bool listChanged = updateSubscriptionServers(xray);
  displayed_ = displayOrder_.of(xray, *subscriptionServers_, sortMode_);
  afterBodyFrame(xray, listChanged);
  maybeStartBackgroundRefresh(xray);

  Widgets slivers{SliverToBoxAdapter(buildHeroSection(context, xray, *displayed_))};
  // With no servers the hero section stays, and the empty state takes the rest of the view in
  // place of the grid.
  if (displayed_->empty()) {
    slivers.push_back(SliverFillRemaining(buildEmptyState(context, xray)));
  } else {
    // The tile builder keeps its own share of this list, so its size and its items stay in step
    // even after a later build has replaced displayed_.
    std::shared_ptr<const std::vector<ProtocolConfigPtr>> servers = displayed_;
    const ServerGridItemOptions tileOptions{.onOpenDetails = &HomeScreenState::openConfigDetails,
                                            .emojiServiceBase = emojiService()};
    // One stop for Tab: the arrow keys move between the tiles.
    slivers.push_back(SliverPadding(
        EdgeInsets::only(16, 12, 16, kListEndPadding),
        FocusGroup({.child = SliverGrid(
                        kServerGrid, {int(servers->size()), [servers, tileOptions](BuildContext&, int i) -> WidgetRef {
                                        const ProtocolConfigPtr& config = (*servers)[size_t(i)];
                                        // Keyed by the server, so its tile keeps its state when the order changes.
                                        return Center(ConstrainedBox(BoxConstraints{0, 240, 0, 190},
                                                                     ServerGridItem(config, tileOptions)),
                                                      Key("cell-" + config->id()));
                                      }})})));
  }
  return CustomScrollView(slivers, {.alwaysScrollable = true, .key = Key("home-scroll")});
}

// Reads the list again only when the provider or its version differs, and returns whether it did.
// The provider's address is compared as well, because another provider could carry the same
// version number. A new vector is made instead of changing the old one, which tile builders and
// frame callbacks may still hold.
bool HomeScreenState::updateSubscriptionServers(XrayProvider& xray) {
  if (listedFrom_ == &xray && listedVersion_ == xray.serverListVersion()) return false;
  listedFrom_ = &xray;
  listedVersion_ = xray.serverListVersion();
  subscriptionServers_ = std::make_shared<const std::vector<ProtocolConfigPtr>>(subscriptionServersOf(xray));
  return true;
}

// Decides during the build whether the servers need measuring again, and acts once the frame is
// drawn.
void HomeScreenState::afterBodyFrame(XrayProvider& xray, bool listChanged) {
  // A refresh gives the servers new ids, and another subscription lists other servers: when
  // none of those listed now has been measured, the once-only measurement is armed again.
  const std::shared_ptr<const std::vector<ProtocolConfigPtr>> servers = subscriptionServers_;
  bool remeasure = false;
  // An unchanged version skips the comparison. Otherwise the ids are compared in order, so a
  // reread that gave the same list costs no further work.
  const bool sameList = !listChanged || std::equal(servers->begin(), servers->end(), listedIds_.begin(),
                                                   listedIds_.end(), [](const ProtocolConfigPtr& server, const std::string& id) {
                                                     return server->id() == id;
                                                   });
  if (!sameList) {
    std::vector<std::string> ids;
    ids.reserve(servers->size());
    for (const auto& server : *servers) ids.push_back(server->id());
    // Compared as sets, so a list that was merely put in another order counts as changed but not
    // as other servers.
    const bool otherServers = idSetOf(ids) != idSetOf(listedIds_);
    const bool anyMeasured = std::any_of(servers->begin(), servers->end(), [&xray](const ProtocolConfigPtr& server) {
      return xray.getCachedLatency(server->id()).has_value();
    });
    // Going from "a, b" to "c, d" with neither measured gives true; going to "a, c" with a latency
    // for "a" gives false. An empty earlier list never arms it, because the ordinary once-only
    // measurement covers the first servers, and an empty new list leaves nothing to measure.
    remeasure = !listedIds_.empty() && !ids.empty() && otherServers && !anyMeasured;
    // Stored only now, because the comparisons above need the ids of the previous list.
    listedIds_ = std::move(ids);
  }

  auto alive = lifetime();
  // The callback holds the list this build worked with, so it measures those servers even if
  // another build replaces subscriptionServers_ first.
  WidgetsBinding::instance().addPostFrameCallback([this, alive, remeasure, servers](Duration) {
    if (!alive.alive() || !mounted()) return;
    XrayProvider& provider = context().read<XrayProvider>();
    // Measures only once until the cache is cleared; nothing is measured while connected.
    if (provider.connectionInfo().status != ConnectionStatus::connected) {
      // Has to come before the next test: until the cache is cleared, the earlier measurement
      // still counts as done and the new servers would be passed over.
      if (remeasure) provider.clearLatencyCache();
      if (!provider.latenciesPrefetched()) unawaited(provider.prefetchLatenciesOnce(*servers));
    }
  });
}

// Stacks the controls from top to bottom: the figures when there are any, the connected server,
// the orb, a hint for an empty list, smart connect and the list's tools.
WidgetRef HomeScreenState::buildHeroSection(BuildContext& context, XrayProvider& xray,
                                            const std::vector<ProtocolConfigPtr>& displayed) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  const ConnectionStatus status = xray.connectionInfo().status;
  const bool connected = status == ConnectionStatus::connected;
  const bool connecting = status == ConnectionStatus::connecting;
  const Subscription* active = activeSubscriptionOf(xray);
  // A copy, so the rest of the method does not depend on the subscription pointer. It is empty
  // both without an active subscription and for one that has no figures.
  const std::optional<SubscriptionInfo> info = active ? active->info : std::nullopt;

  Widgets column;
  if (info) {
    column.push_back(SubscriptionStatusBar(*info));
    column.push_back(SizedBox::height(12));
  }
  if (connected) {
    column.push_back(ConnectedServerCard(xray.activeConfig(), emojiService()));
    column.push_back(SizedBox::height(12));
  }
  // Missing figures do not block a connect; only figures that say the subscription is not in force
  // do. The outcome affects a button at rest, since connectButtonState enables a connected or
  // connecting one regardless.
  const bool candidate = !displayed.empty() && (!info || isSubscriptionEffectivelyActive(*info));
  const ConnectButtonState button = connectButtonState(candidate, connected, connecting);
  // The flags go to the orb as plain values, while the press handler asks the provider again when
  // it runs.
  column.push_back(Center(ConnectOrbButton(connected, connecting, button.inactive, button.enabled,
                                           l10n.tr(button.labelKey), [this] { onConnectPressed(); })));
  if (displayed.empty()) {
    TextStyle hint = theme.textTheme.bodyMedium;
    hint.color = theme.colorScheme.onSurfaceVariant;
    column.push_back(SizedBox::height(8));
    column.push_back(Text(l10n.tr("home.addFirstServer"), {.style = hint, .textAlign = TextAlign::center}));
  }
  column.push_back(SizedBox::height(16));
  column.push_back(SmartConnectRow());
  // Sorting and pinging need servers, so an empty list leaves the tools out.
  if (!displayed.empty()) {
    column.push_back(SizedBox::height(12));
    column.push_back(buildServerTools(context));
  }
  // The connect button's glow lies beneath the cards around it.
  return Backdrop(Padding(EdgeInsets::only(kHeroSidePadding, 8, kHeroSidePadding, 0),
                          Center(ConstrainedBox(BoxConstraints{0, kHeroMaxWidth, 0, kInfinity},
                                                Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min})))));
}

// The menu's values "ping" and "name" are fixed words that homeSortModeFrom turns into a mode. The
// translated labels are for display only and can change with the language.
WidgetRef HomeScreenState::buildServerTools(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  const std::string byPing = l10n.tr("home.sort.ping");
  const std::string byName = l10n.tr("home.sort.name");
  TextStyle label = theme.textTheme.labelMedium;
  label.color = theme.colorScheme.onSurfaceVariant;
  // The label beside the menu shows the mode in use, and the ping button is Expanded to take the
  // width left over.
  Widgets tools{
      PopupMenuButton<std::string>({.itemBuilder = [byPing, byName] {
                                       return std::vector<MenuItem<std::string>>{{"ping", Text(byPing)},
                                                                                 {"name", Text(byName)}};
                                     },
                                     .onSelected = [this](std::string mode) { setSortMode(homeSortModeFrom(mode)); },
                                     .icon = Icons::sort,
                                     .tooltip = l10n.tr("home.tools.sort"),
                                     .key = Key("home-sort")}),
       Text(sortMode_ == HomeSortMode::ping ? byPing : byName,
            {.style = label, .maxLines = 1, .softWrap = false, .key = Key("home-sort-label")}),
       Expanded(buildPingAllButton(context))};
  return Row(tools, {.spacing = 8, .key = Key("home-server-tools")});
}

// One flag drives both the glyph and the handler: while a run goes on, the button shows a spinner
// and has no handler, so a second run cannot be started from it.
WidgetRef HomeScreenState::buildPingAllButton(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  // Both branches are turned into a WidgetRef because the conditional operator needs one common
  // type.
  WidgetRef glyph = pingAllRunning_
                        ? WidgetRef(SizedBox({16.0, 16.0, CircularProgressIndicator({.strokeWidth = 2,
                                                                                     .color = theme.colorScheme.primary})}))
                        : WidgetRef(Icon(Icons::networkPing, 18, theme.colorScheme.primary));
  std::function<void()> press;
  if (!pingAllRunning_) press = [this] { unawaited(pingAll()); };
  TextStyle text = theme.textTheme.labelLarge;
  text.color = theme.colorScheme.primary;
  return OutlinedButton({.onPressed = press,
                         .child = Row({glyph, Flexible(Text(l10n.tr("home.pingAll"),
                                                           {.style = text, .maxLines = 2,
                                                            .overflow = TextOverflow::ellipsis,
                                                            .textAlign = TextAlign::center}))},
                                      {.mainAxisAlignment = MainAxisAlignment::center,
                                       .mainAxisSize = MainAxisSize::min,
                                       .spacing = 8}),
                         .padding = EdgeInsets::symmetric(16, 10),
                         .radius = 14,
                         .key = Key("home-ping-all")});
}

// Offers the same two ways forward as the add sheet: the subscription list and the page for a
// single address.
WidgetRef HomeScreenState::buildEmptyState(BuildContext& context, XrayProvider& xray) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  TextStyle title = theme.textTheme.titleMedium;
  title.fontWeight = 700;
  TextStyle description = theme.textTheme.bodyMedium;
  description.color = theme.colorScheme.onSurfaceVariant;
  // An empty list under a chosen subscription is explained differently from having chosen none.
  const std::string text = l10n.tr(xray.activeSubscriptionId() ? "home.emptySelected" : "home.emptyDescription");
  // Compact enough that its buttons show at rest in the window's first size, above the add
  // button's band; they go one under the other when they do not fit side by side.
  return Padding(
      EdgeInsets::only(kHeroSidePadding, 4, kHeroSidePadding, kListEndPadding),
      Center(Column({Icon(Icons::cloudOff, 48, theme.colorScheme.onSurfaceVariant.withOpacity(0.6)),
              Text(l10n.tr("home.emptyTitle"), {.style = title, .textAlign = TextAlign::center}),
              Text(text, {.style = description, .textAlign = TextAlign::center}),
              SizedBox::height(8),
              Wrap({FilledButton({.onPressed = [this] { openSubscriptionList(); },
                                  .child = Text(l10n.tr("home.subscriptionButton")),
                                  .key = Key("home-empty-subscription")}),
                    OutlinedButton({.onPressed = [this] { openAddConfig(); },
                                    .child = Text(l10n.tr("home.addConfigButton")),
                                    .key = Key("home-empty-config")})},
                   {.spacing = 12, .runSpacing = 12, .alignment = WrapAlignment::center})},
             {.mainAxisSize = MainAxisSize::min, .spacing = 8, .key = Key("home-empty")})));
}

// ---- Refreshes ------------------------------------------------------------------------------

void HomeScreenState::showConfigUpdateBanner(const std::string& message, bool inProgress, Outcome outcome,
                                             std::optional<Duration> duration) {
  // Without a messenger above this state, the message is dropped and the caller goes on.
  ScaffoldMessengerState* messages = ScaffoldMessenger::maybeOf(context());
  if (messages == nullptr) return;
  // The outcome counts only for a finished step, so a caller reporting progress need not pass a
  // meaningful one.
  const bool failed = !inProgress && outcome == Outcome::failure;
  // Replaces the current message, so a result takes the place of its "in progress" banner and does
  // not wait behind it.
  messages->replaceSnackBar(
      {.content = Text(message),
       .kind = inProgress ? SnackBarKind::progress : failed ? SnackBarKind::failure : SnackBarKind::done,
       .duration = duration.value_or(inProgress ? kProgressMessage : kResultMessage),
       .key = Key(inProgress ? "config-update-progress" : failed ? "config-update-failed" : "config-update-done")});
}

// Called at each build but lets one refresh through per state. Builds during loading return
// without using up that one try.
void HomeScreenState::maybeStartBackgroundRefresh(XrayProvider& xray) {
  if (backgroundRefreshStarted_ || xray.isLoading()) return;
  // Set before the subscription is looked up, so the try is used up even when none is active;
  // choosing one later starts no background refresh from here.
  backgroundRefreshStarted_ = true;
  const Subscription* active = activeSubscriptionOf(xray);
  if (active == nullptr) return;
  // The coroutine takes its subscription by value, so it does not depend on this pointer once it
  // is suspended.
  unawaited(runBackgroundRefresh(*active));
}

// Shows a progress banner, runs the update with a time limit, then replaces the banner with the
// result.
Future<void> HomeScreenState::runBackgroundRefresh(Subscription subscription) {
  // This is started from within a build, so it lets the frame finish before it shows a message.
  co_await whileMounted(WidgetsBinding::instance().endOfFrame());
  showConfigUpdateBanner(AppLocalizations::of(context()).tr("home.configUpdateInProgress"), true);
  // The update goes on past the limit; its result still reaches the list when it ends.
  Future<bool> update = context().read<XrayProvider>().updateSubscriptionWithResult(subscription, true);
  bool updated = false;
  try {
    // The limit bounds how long the banner waits, not the update itself.
    updated = co_await whileMounted(withTimeout(update, kBackgroundRefreshLimit));
  } catch (const TimeoutException&) {
    // Running past the limit is reported with the same text as a failed update.
    updated = false;
  }
  co_await whileMounted(WidgetsBinding::instance().endOfFrame());
  // Looked up again because the language may have changed during the waits, and a reference from
  // before them could be stale.
  const AppLocalizations& l10n = AppLocalizations::of(context());
  showConfigUpdateBanner(l10n.tr(updated ? "home.configUpdateSuccess" : "home.configUpdateFailed"), false,
                         updated ? Outcome::success : Outcome::failure);
}

// With an active subscription this refreshes it; without one it reads the configurations and
// subscriptions again. Both ways end in the same banner.
Future<void> HomeScreenState::refresh() {
  XrayProvider& xray = context().read<XrayProvider>();
  const Subscription* active = activeSubscriptionOf(xray);
  bool updated = false;
  SubscriptionFailure failure;
  if (active == nullptr) {
    // Both reads record a failure in the connection state instead of throwing: their outcomes
    // tell whether the refresh worked.
    const EngineOutcome configs = co_await whileMounted(xray.loadConfigs());
    const EngineOutcome subscriptions = co_await whileMounted(xray.loadSubscriptions());
    // Both reads run even if the first one fails, and success needs both.
    updated = configs.ok && subscriptions.ok;
  } else {
    // Copied before the wait, because the pointer refers to data this state does not own and the
    // refresh may change it.
    const Subscription subscription = *active;
    const EngineOutcome outcome = co_await whileMounted(xray.refreshSubscription(subscription, false));
    updated = outcome.ok;
    failure = outcome.failure;
  }
  const AppLocalizations& l10n = AppLocalizations::of(context());
  // A failure with a known reason gets its own text. The branch without a subscription leaves
  // `failure` as it was created, so its errors normally end at the general text.
  const std::string message = updated            ? l10n.tr("home.configUpdateSuccess")
                              : failure.failed() ? subscriptionFailureText(l10n, failure)
                                                 : l10n.tr("home.configUpdateFailed");
  showConfigUpdateBanner(message, false, updated ? Outcome::success : Outcome::failure);
}

// Measures the listed servers again on request. While connected it only shows a hint, in keeping
// with the automatic measurement, which is skipped then too.
Future<void> HomeScreenState::pingAll() {
  XrayProvider& xray = context().read<XrayProvider>();
  if (xray.connectionInfo().status == ConnectionStatus::connected) {
    if (ScaffoldMessengerState* messages = ScaffoldMessenger::maybeOf(context())) {
      messages->clearAndShowSnackBar({.content = Text(kPingWhileConnectedHint), .duration = kHintMessage});
    }
    co_return;
  }
  // A copy fixes the servers for the whole run, even if a build replaces the list during the wait.
  const std::vector<ProtocolConfigPtr> servers = *subscriptionServers_;
  // Set before the wait, so the rebuild takes the button's handler away while the run goes on.
  setState([this] { pingAllRunning_ = true; });
  // prefetchLatenciesOnce measures once until the cache is cleared, so without this line a second
  // press would measure nothing.
  xray.clearLatencyCache();
  try {
    co_await whileMounted(xray.prefetchLatenciesOnce(servers));
  } catch (...) {
    // An error from the measurement is logged and not passed on, so the code goes on to the line
    // that gives the button its handler back.
    appLog("Pinging every server failed: " + describeError(std::current_exception()));
  }
  setState([this] { pingAllRunning_ = false; });
}

// ---- Connecting -----------------------------------------------------------------------------

void HomeScreenState::onConnectPressed() {
  // The press is judged by the provider's state at this moment, which may have moved on since the
  // button was last built.
  XrayProvider& xray = context().read<XrayProvider>();
  const ConnectionStatus status = xray.connectionInfo().status;
  if (status == ConnectionStatus::connected || status == ConnectionStatus::connecting) {
    // Also ends a smart connect that is running.
    unawaited(xray.disconnect());
    return;
  }
  if (xray.smartConnectEnabled()) {
    // Hands over a copy of the list in the order shown, so sorting by name or by ping also sets
    // the order in which the servers are passed on.
    unawaited(connectSmartWithNotification(*displayed_));
    return;
  }
  // A selected server wins; without one the first server shown is taken, and with none shown the
  // press does nothing.
  ProtocolConfigPtr server = xray.selectedConfig();
  if (!server) {
    if (displayed_->empty()) return;
    server = displayed_->front();
    // Records the automatic choice, so the selection matches the server being connected and the
    // next press uses it again.
    xray.setSelectedConfig(server);
  }
  connectWithNotification(server);
}

// Tells each failure once, by its serial. If the first build sees serial 3, it is recorded in
// silence, since that failure is older than this state; a later 4 is told, and further builds with
// 4 return at once.
void HomeScreenState::tellNewConnectFailure(XrayProvider& xray) {
  const ConnectFailure failure = xray.connectFailure();
  if (toldConnectFailure_ == failure.serial) return;
  // Must be read before the next line fills the field; afterwards the first call could not be told
  // from later ones.
  const bool before = !toldConnectFailure_;
  // Recorded before the message is scheduled, so another build ahead of the callback does not
  // schedule it twice.
  toldConnectFailure_ = failure.serial;
  if (before) return;
  // Read now and kept with the failure, so the message is not affected by a change of client
  // before the callback runs.
  const ProxyClient client = xray.proxyClient();
  auto alive = lifetime();
  WidgetsBinding::instance().addPostFrameCallback([this, alive, failure, client](Duration) {
    if (!alive.alive() || !mounted()) return;
    showConfigUpdateBanner(connectFailureText(AppLocalizations::of(context()), failure.kind, client), false,
                           Outcome::failure, kFailureMessageDuration);
  });
}

// The provider gets finished texts, made here where the string table is at hand. No result is
// awaited: a failed connect comes back through the provider's failure serial and is told by
// tellNewConnectFailure.
void HomeScreenState::connectWithNotification(const ProtocolConfigPtr& server) {
  const AppLocalizations& l10n = AppLocalizations::of(context());
  unawaited(context().read<XrayProvider>().connectToServer(
      server, l10n.tr("notification.connected", {{"server", server->remark()}}), l10n.tr("notification.stop"),
      server->remark()));
}

// Takes the list by value, because the run goes on across waits while builds may replace the
// displayed one.
Future<void> HomeScreenState::connectSmartWithNotification(std::vector<ProtocolConfigPtr> servers) {
  if (servers.empty()) co_return;
  // A copy, not a reference: it is used after the wait, and the function below carries a copy of
  // its own into the provider.
  const AppLocalizations l10n = AppLocalizations::of(context());
  // A function in place of a ready text, because the server that will be connected is not known
  // when the run starts.
  XrayProvider::ServerText notificationOf = [l10n](const ProtocolConfigPtr& server) {
    return l10n.tr("notification.connected", {{"server", server->remark()}});
  };
  XrayProvider::ServerText nameOf = [](const ProtocolConfigPtr& server) { return server->remark(); };
  const bool found = co_await whileMounted(context().read<XrayProvider>().connectSmartly(
      servers, l10n.tr("home.smartConnect.failed"), notificationOf, l10n.tr("notification.stop"), nameOf));
  // A run the user stopped ends without a message.
  XrayProvider& xray = context().read<XrayProvider>();
  // Tested before a message is chosen, since a stopped run would otherwise be reported as a
  // failure.
  if (xray.smartConnectCancelled()) co_return;
  // A run that ended before trying every server says why.
  const ConnectFailureKind stoppedBy = xray.smartConnectFailure();
  // A reason that would fail every server is shown as itself, because trying other servers would
  // not help; any other end without a server gets the general text.
  const std::string message = found                        ? l10n.tr("home.smartConnect.success")
                              : failsEveryServer(stoppedBy) ? connectFailureText(l10n, stoppedBy, xray.proxyClient())
                                                            : l10n.tr("home.smartConnect.failed");
  if (ScaffoldMessengerState* messages = ScaffoldMessenger::maybeOf(context())) {
    const SnackBarKind kind = found ? SnackBarKind::done : SnackBarKind::failure;
    messages->showSnackBar({.content = Text(message),
                            .kind = kind,
                            .duration = messageDuration(kind),
                            .key = Key(found ? "smart-connect-success" : "smart-connect-failed")});
  }
}

// ---- Pages ----------------------------------------------------------------------------------

void HomeScreenState::openAddSheet() {
  const AppLocalizations& l10n = AppLocalizations::of(context());
  // The sheet is built later, and possibly more than once, so its texts are copied here instead of
  // being read from this method's reference.
  const std::string configTitle = l10n.tr("home.bottomSheet.addConfigTitle");
  const std::string configSubtitle = l10n.tr("home.bottomSheet.addConfigSubtitle");
  const std::string subscriptionTitle = l10n.tr("home.bottomSheet.addSubscriptionTitle");
  const std::string subscriptionSubtitle = l10n.tr("home.bottomSheet.addSubscriptionSubtitle");
  auto alive = lifetime();
  std::function<WidgetRef(BuildContext&)> sheet = [=, this](BuildContext& sheetContext) -> WidgetRef {
    // Closes the sheet through the sheet's own context and then opens the page through this
    // state's, so the page does not land on top of an open sheet. The home tab may be gone by
    // then, hence the test in between.
    auto choose = [&sheetContext, alive, this](bool subscription) {
      Navigator::of(sheetContext).pop();
      if (!alive.alive() || !mounted()) return;
      subscription ? openSubscriptionList() : openAddConfig();
    };
    return SafeArea(Padding(
        EdgeInsets::symmetric(0, 12),
        Column({ListTile({.leading = Icon(Icons::edit),
                          .title = Text(configTitle),
                          .subtitle = Text(configSubtitle),
                          .onTap = [choose] { choose(false); },
                          .key = Key("home-sheet-config")}),
                Divider(1),
                ListTile({.leading = Icon(Icons::link),
                          .title = Text(subscriptionTitle),
                          .subtitle = Text(subscriptionSubtitle),
                          .onTap = [choose] { choose(true); },
                          .key = Key("home-sheet-subscription")})},
               {.mainAxisSize = MainAxisSize::min})));
  };
  unawaited(showModalBottomSheet(context(), sheet));
}

void HomeScreenState::openSubscriptionList() {
  unawaited(Navigator::of(context()).push(std::make_shared<MaterialPageRoute>(
      [](BuildContext&) -> WidgetRef { return SubscriptionScreen(); })));
}

void HomeScreenState::openAddConfig() {
  unawaited(Navigator::of(context()).push(std::make_shared<MaterialPageRoute>(
      [](BuildContext&) -> WidgetRef { return AddConfigScreen(); })));
}

// Uses only its arguments and no member of a state, so the tiles can hold it as a plain function
// pointer. The page's builder captures the shared pointer by value, which keeps the configuration
// alive even if a refresh drops it from the list.
void HomeScreenState::openConfigDetails(BuildContext& from, const ProtocolConfigPtr& config) {
  unawaited(Navigator::of(from).push(std::make_shared<MaterialPageRoute>(
      [config](BuildContext&) -> WidgetRef { return ConfigDetailsScreen(config); })));
}

void HomeScreenState::openProfile() {
  unawaited(Navigator::of(context()).push(std::make_shared<MaterialPageRoute>(
      [](BuildContext&) -> WidgetRef { return ProfileScreen(); })));
}

}  // namespace app
