/*
 * Builds the profile tab and runs its actions. build watches the account and engine providers, so
 * a change in either redraws the page, and it also starts the device requests whose results the
 * device cards show. The header card switches between sign-in buttons and the account's identity,
 * subscription state and actions; the list cards follow for a signed-in account. Actions are
 * coroutines that call a provider, wait, and mostly report through a snack bar, while account
 * errors appear as a banner fed by the provider's last error.
 */
#include "lib/ui/screens/profile_screen.h"

#include "lib/account/auth_provider.h"
#include "lib/engine/xray_provider.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/about_screen.h"
#include "lib/ui/screens/logs_screen.h"
#include "lib/ui/screens/news_screen.h"
#include "lib/ui/screens/partner_program_screen.h"
#include "lib/ui/screens/privacy_policy_screen.h"
#include "lib/ui/screens/profile_status.h"
#include "lib/ui/screens/refund_policy_screen.h"
#include "lib/ui/screens/root_tabs_screen.h"
#include "lib/ui/screens/subscription_screen.h"
#include "lib/ui/screens/support_chat_screen.h"
#include "lib/ui/screens/user_agreement_screen.h"
#include "lib/ui/widgets/icon_label.h"
#include "lib/ui/widgets/telegram_login_dialog.h"
#include "lib/ui/widgets/theme_toggle_button.h"
#include "lib/utils/app_log.h"
#include "lib/utils/external_link.h"
#include "lib/utils/log_service.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/service_address.h"
#include "lib/utils/text.h"
#include "platform/url.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/images.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/scroll.h"

namespace app {

using namespace toolkit;

namespace {

// Used as a radius and as the size of the fallback icon; the picture is drawn at twice this value,
// 56 by 56, to fill the circle.
constexpr double kAvatarRadius = 28;
// Fills in the button's label and nothing else: requestTrial takes no length, so changing this
// doesn't change the trial that is granted.
constexpr char kTrialDays[] = "15";

// An icon, a text and a colour as a rounded pill: the icon and outline in the colour, the fill
// faint.
WidgetRef statusPill(BuildContext& context, IconData icon, std::string text, Color color, Key key) {
  const ThemeData& theme = Theme::of(context);
  // A copy of the theme's style, so the changes below stay within this pill.
  TextStyle label = theme.textTheme.labelMedium;
  label.fontSize = 12;
  label.fontWeight = 700;
  label.color = theme.colorScheme.onSurface;
  // The radius is far larger than half the pill's height, which gives fully round ends at any text
  // length. The label keeps the surface text colour, so it stays readable when the accent colour
  // is pale.
  return Container({.padding = EdgeInsets::symmetric(10, 6),
                    .decoration = BoxDecoration{.color = color.withOpacity(0.12),
                                                .border = BorderSide{color.withOpacity(0.25), 1},
                                                .borderRadius = BorderRadius::circular(999)},
                    .child = Row({Icon(std::move(icon), 16, color), Text(std::move(text), {.style = label})},
                                 {.mainAxisSize = MainAxisSize::min, .spacing = 6}),
                    .key = std::move(key)});
}

WidgetRef sectionTitle(BuildContext& context, const std::string& text) {
  const ThemeData& theme = Theme::of(context);
  TextStyle style = theme.textTheme.titleSmall;
  style.color = theme.colorScheme.onSurfaceVariant;
  style.fontWeight = 600;
  return Padding(EdgeInsets{20, 20, 20, 8}, Text(text, {.style = style}));
}

WidgetRef profileCard(WidgetRef child, Key key = {}) {
  return Card({.child = child, .margin = EdgeInsets::symmetric(16, 4), .key = std::move(key)});
}

// Entries of a card, with thin dividers between them.
WidgetRef entryList(Widgets entries) {
  Widgets column;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) column.push_back(Divider(1));
    column.push_back(entries[i]);
  }
  return Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
}

// One row that opens a page. The callers fill it by position, so reordering the fields means
// changing each of those lists. page is a function so that the target page is created on opening
// and not on each rebuild of the list; subtitle and action may be left empty.
struct PageEntry {
  IconData icon;
  std::string title;
  std::function<WidgetRef()> page;
  Key key;
  WidgetRef subtitle = {};
  WidgetRef action = {};
};

// Turns an entry into a list tile whose tap pushes a route built from the entry's page function.
WidgetRef pageEntry(BuildContext& context, PageEntry entry) {
  BuildContext* page = &context;
  // The handler keeps a pointer to the build context and looks the navigator up when tapped, so
  // that context has to outlive the tile. The page function is copied, since entry itself ends
  // with this call.
  std::function<void()> open = [page, build = entry.page] {
    unawaited(Navigator::of(*page).pushRoute(std::make_shared<MaterialPageRoute>([build](BuildContext&) { return build(); })));
  };
  Widgets trailing;
  // The extra action stands before the arrow and has its own press handler, separate from the tap
  // that opens the page.
  if (entry.action) trailing.push_back(entry.action);
  trailing.push_back(Icon(Icons::chevronRight, 20, Theme::of(context).colorScheme.onSurfaceVariant));
  return ListTile({.leading = Icon(entry.icon, 24, Theme::of(context).colorScheme.primary),
                   .title = Text(entry.title),
                   .subtitle = entry.subtitle,
                   .trailing = Row(trailing, {.mainAxisSize = MainAxisSize::min}),
                   .onTap = open,
                   .key = entry.key});
}

}  // namespace

std::unique_ptr<StateBase> ProfileScreen::createState() const { return std::make_unique<ProfileScreenState>(); }

// Puts the session refresh off until the first frame is done, so the first build is over before
// the refresh can change the account state that build watches.
void ProfileScreenState::initState() {
  LifetimeToken alive = lifetime();
  WidgetsBinding::instance().addPostFrameCallback([this, alive](Duration) {
    // The token is asked first because mounted() already needs a living object: the callback may
    // run after this state has been destroyed.
    if (alive.alive() && mounted()) unawaited(refreshOnOpening());
  });
}

// Renews the session at most once in the life of this state. It is started without being awaited,
// so failures are caught and logged here.
Future<void> ProfileScreenState::refreshOnOpening() {
  if (refreshedOnce_) co_return;
  refreshedOnce_ = true;
  AuthProvider& auth = context().read<AuthProvider>();
  // With neither a session nor a refresh token there is nothing to renew, as for a signed-out
  // user.
  if (!auth.hasBackendSession() && !auth.hasRefreshToken()) co_return;
  try {
    // Waits without whileMounted because no member of the page is touched afterwards; the refresh
    // may finish after the page has gone.
    co_await auth.refreshSession();
  } catch (...) {
    appLog("Refreshing the session on opening the profile failed: " + describeError(std::current_exception()));
  }
}

WidgetRef ProfileScreenState::build(BuildContext& context) {
  AuthProvider& auth = context.watch<AuthProvider>();
  XrayProvider& xray = context.watch<XrayProvider>();
  WidgetRef body;
  // The spinner replaces the page only while no user is known. A refresh with a user at hand keeps
  // the content in place and merely blocks some of the buttons.
  if (auth.isLoading() && !auth.user()) {
    body = Center(CircularProgressIndicator(), Key("profile-busy"));
  } else {
    // Comes before the cards are built, so that they already see the pending flag and, after a
    // change of account, no longer see the old answer.
    makeDeviceRequests(xray, auth);
    const AppLocalizations& l10n = AppLocalizations::of(context);
    Widgets items{headerCard(context)};
    if (auth.user()) {
      items.push_back(sectionTitle(context, l10n.tr("profile.manageSection")));
      items.push_back(accountPages(context));
      items.push_back(sectionTitle(context, l10n.tr("profile.deviceSection")));
      items.push_back(accountDevicesCard(context));
      items.push_back(deviceCard(context));
      items.push_back(sectionTitle(context, l10n.tr("profile.infoSection")));
      items.push_back(informationPages(context));
    }
    // Placed outside the signed-in block, so a failed sign-in is shown as well.
    if (auth.lastError()) items.push_back(errorBanner(context, *auth.lastError()));
    items.push_back(SizedBox::height(24));
    body = ListView(items, {.padding = EdgeInsets{0, 8, 0, 8}, .key = Key("profile-list")});
  }
  return Scaffold({.appBar = AppBar({.leading = ThemeToggleButton(),
                                     .title = ImageAsset(kHeaderImage, {.height = 28, .cacheHeight = kHeaderImageCacheHeight}),
                                     .actions = {SizedBox::width(52)},
                                     .centerTitle = true,
                                     .backgroundColor = Color::transparent()}),
                   .body = body});
}

// Uses read instead of watch because build already watches both providers and calls this on every
// change.
WidgetRef ProfileScreenState::headerCard(BuildContext& context) {
  AuthProvider& auth = context.read<AuthProvider>();
  XrayProvider& xray = context.read<XrayProvider>();
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  const ColorScheme& scheme = theme.colorScheme;
  const std::optional<UserProfile>& user = auth.user();
  // While busy, the sign-out, refresh, trial and Google sign-in buttons get an empty handler, so a
  // second press can't start another account action on top of the running one.
  const bool busy = auth.isLoading();
  TextStyle muted = theme.textTheme.bodyMedium;
  muted.color = scheme.onSurfaceVariant;

  // Serves as the picture when the account has none, when its address is refused and when loading
  // it fails.
  WidgetRef avatar = Icon(user ? Icons::person : Icons::personOutline, kAvatarRadius, scheme.primary);
  if (user && user->avatarUrl && !user->avatarUrl->empty()) {
    const std::optional<platform::Url> address = platform::parseUrl(*user->avatarUrl);
    if (address && address->scheme == "https" && platform::isHttpUrl(*user->avatarUrl)) {
      // errorBuilder copies avatar before the assignment replaces it, so it holds the icon and not
      // the network image itself.
      avatar = ImageNetwork(*user->avatarUrl, {.width = kAvatarRadius * 2,
                                                .height = kAvatarRadius * 2,
                                                .errorBuilder = [avatar](BuildContext&) { return avatar; },
                                                .key = Key("profile-avatar-image")});
    } else if (refusedAvatar_ != *user->avatarUrl) {
      // The refused address is remembered because this code runs on every build: the same address
      // is logged once, and a different one is logged again.
      refusedAvatar_ = *user->avatarUrl;
      showAvatarRefused();
    }
  }
  TextStyle name = theme.textTheme.titleMedium;
  name.fontWeight = 700;
  Widgets identity{Text(user ? user->displayLabel() : l10n.tr("app.title"),
                        {.style = name, .maxLines = 1, .overflow = TextOverflow::ellipsis, .key = Key("profile-name")}),
                   Text(user ? user->email : l10n.tr("profile.subtitle"),
                        {.style = muted, .maxLines = 1, .overflow = TextOverflow::ellipsis, .key = Key("profile-email")})};
  Widgets firstRow{CircleAvatar(avatar, kAvatarRadius, scheme.primary.withOpacity(0.14)),
                   Expanded(Column(identity, {.crossAxisAlignment = CrossAxisAlignment::start,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 2}))};
  if (user) {
    // The handler holds the provider and not this state, so signing out doesn't depend on the page
    // once it has been pressed.
    AuthProvider* account = &auth;
    firstRow.push_back(IconButton({.icon = Icons::logout,
                                   .onPressed = busy ? std::function<void()>{}
                                                     : std::function<void()>([account] { unawaited(account->signOut()); }),
                                   .tooltip = l10n.tr("profile.signOut"),
                                   .key = Key("profile-sign-out")}));
  }
  Widgets column{Row(firstRow, {.spacing = 16})};

  if (user) {
    // Combines the account's subscription with the locally active one and compares them with the
    // current time. The result is as fresh as the last build; no timer here redraws the pills when
    // the subscription runs out.
    const ProfileSubscriptionState state = profileSubscriptionState(
        user->subscription, activeLocalSubscriptionInfo(xray.subscriptions(), xray.activeSubscriptionId()),
        DateTime::now());
    // The active or inactive pill is there in either case; expiry and plan are added when there is
    // a value to show, so the row has one to three pills.
    Widgets pills;
    pills.push_back(state.active ? statusPill(context, Icons::verified, l10n.tr("general.active"), scheme.tertiary,
                                              Key("profile-pill-active"))
                                 : statusPill(context, Icons::hourglassEmpty, l10n.tr("general.inactive"),
                                              scheme.onSurfaceVariant, Key("profile-pill-inactive")));
    if (state.expiry) {
      pills.push_back(statusPill(context, Icons::calendar, formatProfileDate(l10n, *state.expiry), scheme.onSurfaceVariant,
                                 Key("profile-pill-expiry")));
    }
    if (std::optional<std::string> plan = sanitizeProfileLabel(user->subscription.planName)) {
      pills.push_back(statusPill(context, Icons::premium, *plan, scheme.primary, Key("profile-pill-plan")));
    }
    column.push_back(Wrap(pills, {.spacing = 8, .runSpacing = 8}));
    // Refresh is blocked while the account is busy, but payment stays usable, because it just
    // opens a page outside the app and changes nothing in the account state here.
    column.push_back(Row(
        {Expanded(OutlinedButton(
             {.onPressed = busy ? std::function<void()>{} : std::function<void()>([this] { unawaited(refreshProfile()); }),
              .child = iconLabel(Icons::refresh, l10n.tr("general.refresh")),
              .padding = EdgeInsets::symmetric(12, 10),
              .key = Key("profile-refresh")})),
         Expanded(FilledButton({.onPressed = [this] { unawaited(launchPaymentUrl()); },
                                .child = iconLabel(Icons::money, l10n.tr("profile.paymentButton")),
                                .padding = EdgeInsets::symmetric(12, 10),
                                .key = Key("profile-payment")}))},
        {.spacing = 12}));
    // The offer goes away once trialUsed is true. The button stays in place while busy, without a
    // handler, so the card doesn't change its height during a request.
    if (user->trialUsed != true) {
      // The brand's tonal pair: the seed's secondary container is a dull brown in the dark theme.
      column.push_back(FilledTonalButton(
          {.onPressed = busy ? std::function<void()>{} : std::function<void()>([this] { unawaited(startTrial()); }),
           .child = iconLabel(Icons::bolt, l10n.tr("profile.startTrial", {{"days", kTrialDays}})),
           .backgroundColor = scheme.primaryContainer,
           .foregroundColor = scheme.onPrimaryContainer,
           .key = Key("profile-trial")}));
    }
  } else {
    column.push_back(Text(l10n.tr("profile.subtitleSignedOut"), {.style = muted, .key = Key("profile-signed-out-hint")}));
    // The handlers run long after this function returns, so they copy pointers to the provider and
    // the page context instead of referring to locals. The Telegram button just opens a dialog and
    // is not tied to busy.
    AuthProvider* account = &auth;
    BuildContext* page = &context;
    column.push_back(Wrap(
        {FilledButton({.onPressed = busy ? std::function<void()>{}
                                         : std::function<void()>([account] { unawaited(account->signInWithGoogle()); }),
                       .child = iconLabel(Icons::login, l10n.tr("profile.signIn")),
                       .key = Key("profile-sign-in-google")}),
         OutlinedButton({.onPressed = [page] { unawaited(showTelegramLoginDialog(*page)); },
                         .child = iconLabel(Icons::chatBubble, l10n.tr("profile.signInTelegram")),
                         .key = Key("profile-sign-in-telegram")})},
        {.spacing = 12, .runSpacing = 8}));
  }
  return profileCard(Padding(EdgeInsets::all(16), Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                  .mainAxisSize = MainAxisSize::min,
                                                                  .spacing = 16})),
                     Key("profile-header"));
}

// Needs a signed-in user, since auth.user() is dereferenced without a test; build calls it inside
// its own check for one.
WidgetRef ProfileScreenState::accountPages(BuildContext& context) {
  AuthProvider& auth = context.read<AuthProvider>();
  XrayProvider& xray = context.read<XrayProvider>();
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const UserProfile& user = *auth.user();
  // Worked out from the same inputs as in headerCard, so the subscription row's subtitle and the
  // header's pills tell the same story.
  const ProfileSubscriptionState state = profileSubscriptionState(
      user.subscription, activeLocalSubscriptionInfo(xray.subscriptions(), xray.activeSubscriptionId()), DateTime::now());
  // Trimmed before the test, so an address made of blanks counts as none and gets no sync button.
  const std::string syncUrl = trimUnicode(user.subscription.syncUrl.value_or(""));
  WidgetRef syncButton;
  if (!syncUrl.empty()) {
    // The address is copied into the handler: a press imports the one this row was built with,
    // even if the profile changes later.
    syncButton = IconButton(
        {.icon = Icons::sync,
         .onPressed = auth.isLoading() ? std::function<void()>{}
                                       : std::function<void()>([this, syncUrl] { unawaited(syncSubscription(syncUrl)); }),
         .tooltip = l10n.tr("profile.subscriptionSync"),
         .key = Key("profile-sync")});
  }
  TextStyle muted = Theme::of(context).textTheme.bodySmall;
  muted.color = Theme::of(context).colorScheme.onSurfaceVariant;
  // The subscription row is the one that uses the optional last two fields; syncButton may be
  // empty, and pageEntry then leaves just the arrow.
  return profileCard(entryList({
                         pageEntry(context, {Icons::personAdd, l10n.tr("partner.title"),
                                             [] { return WidgetRef(PartnerProgramScreen()); }, Key("profile-partner")}),
                         pageEntry(context, {Icons::feed, l10n.tr("drawer.subscriptions"),
                                             [] { return WidgetRef(SubscriptionScreen()); },
                                             Key("profile-subscriptions"),
                                             Text(subscriptionSubtitle(l10n, user.subscription, state),
                                                  {.style = muted, .maxLines = 1, .overflow = TextOverflow::ellipsis,
                                                   .key = Key("profile-subscription-subtitle")}),
                                             syncButton}),
                         pageEntry(context, {Icons::newspaper, l10n.tr("drawer.news"),
                                             [] { return WidgetRef(NewsScreen()); }, Key("profile-news")}),
                         pageEntry(context, {Icons::supportAgent, l10n.tr("drawer.support"),
                                             [] { return WidgetRef(SupportChatScreen()); }, Key("profile-support")}),
                         pageEntry(context, {Icons::article, l10n.tr("drawer.logs"),
                                             [] { return WidgetRef(LogsScreen()); }, Key("profile-logs")}),
                     }),
                     Key("profile-manage"));
}

// Reads no account data itself; it is build that adds this card for signed-in users alone.
WidgetRef ProfileScreenState::informationPages(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  return profileCard(entryList({
                         pageEntry(context, {Icons::info, l10n.tr("drawer.about"),
                                             [] { return WidgetRef(AboutScreen()); }, Key("profile-about")}),
                         pageEntry(context, {Icons::article, l10n.tr("settings.userAgreement"),
                                             [] { return WidgetRef(UserAgreementScreen()); },
                                             Key("profile-user-agreement")}),
                         pageEntry(context, {Icons::privacy, l10n.tr("settings.privacyPolicy"),
                                             [] { return WidgetRef(PrivacyPolicyScreen()); },
                                             Key("profile-privacy-policy")}),
                         pageEntry(context, {Icons::money, l10n.tr("settings.refundPolicy"),
                                             [] { return WidgetRef(RefundPolicyScreen()); },
                                             Key("profile-refund-policy")}),
                     }),
                     Key("profile-information"));
}

// Expects an error code, not a finished sentence: profileErrorKey turns it into a translation key,
// so a new code needs its mapping there.
WidgetRef ProfileScreenState::errorBanner(BuildContext& context, const std::string& code) {
  const ThemeData& theme = Theme::of(context);
  const Color error = theme.colorScheme.error;
  TextStyle style = theme.textTheme.bodyMedium;
  style.color = error;
  return Container({.padding = EdgeInsets::all(14),
                    .margin = EdgeInsets{16, 16, 16, 0},
                    .decoration = BoxDecoration{.color = error.withOpacity(0.08),
                                                .border = BorderSide{error.withOpacity(0.35), 1},
                                                .borderRadius = BorderRadius::circular(14)},
                    .child = Row({Icon(Icons::error, 22, error),
                                  Expanded(Text(AppLocalizations::of(context).tr(profileErrorKey(code)), {.style = style}))},
                                 {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 12}),
                    .key = Key("profile-error")});
}

// Refreshes the device cards and the account together. The flags are cleared inside setState so
// that the rebuild sends the device requests again; this happens before the session test, so the
// HWID is read anew even without a session.
Future<void> ProfileScreenState::refreshProfile() {
  setState([this] { clearDeviceRequests(); });
  AuthProvider& auth = context().read<AuthProvider>();
  if (!auth.hasBackendSession() && !auth.hasRefreshToken()) co_return;
  // The session comes first, so the profile is requested after it has been renewed. If the renewal
  // throws, the profile request is not sent.
  co_await whileMounted(auth.refreshSession());
  co_await whileMounted(auth.refreshProfile());
}

// A refusal, returned as false, and an exception end in the same failure message, so the user gets
// an answer either way.
Future<void> ProfileScreenState::startTrial() {
  AuthProvider& auth = context().read<AuthProvider>();
  bool started = false;
  try {
    started = co_await whileMounted(auth.requestTrial());
  } catch (...) {
    started = false;
  }
  showMessage(started ? "profile.trialStarted" : "profile.trialFailed");
}

// Takes the address by value because the coroutine goes on after the pressed button's handler has
// returned and can't rely on the caller's string.
Future<void> ProfileScreenState::syncSubscription(std::string url) {
  XrayProvider& xray = context().read<XrayProvider>();
  bool synced = false;
  try {
    const EngineOutcome outcome = co_await whileMounted(xray.importSubscriptionFromLink(std::move(url)));
    // The import can fail in two ways, by an outcome that isn't ok or by an exception, and both
    // leave synced false.
    synced = outcome.ok;
  } catch (...) {
    synced = false;
  }
  showMessage(synced ? "profile.subscriptionSyncSuccess" : "profile.subscriptionSyncError");
}

// Opens the service's profile page in the browser. Everything needed from the context is read
// before the wait and nothing of the page is used after it, so leaving the screen meanwhile does
// no harm.
Future<void> ProfileScreenState::launchPaymentUrl() {
  const AppServices& services = context().read<AppServices>();
  const std::string page = servicePageUrl(services.environment.backendBaseUrl, "/profile");
  // A build without the service's address has no page to open: the button says so.
  if (page.empty()) {
    showMessage("profile.paymentUnavailable");
    co_return;
  }
  auto launched = launchExternalUrl(services.platform().urlLauncher, page);
  try {
    co_await launched;
  } catch (...) {
    // Not told on the screen: the browser is the place where the page shows.
    appLog("Opening the payment page failed: " + describeError(std::current_exception()));
  }
}

// Takes a translation key, not text. The mounted test stands here so that actions can call it
// after a wait without checking for themselves; if the page has gone, the message is dropped.
void ProfileScreenState::showMessage(const std::string& key) {
  if (!mounted()) return;
  ScaffoldMessenger::of(context()).showSnackBar(
      {.content = Text(AppLocalizations::of(context()).tr(key)), .key = Key("profile-message")});
}

// Called while headerCard is building, so it writes to the log and leaves the screen alone. The
// line doesn't contain the refused address.
void ProfileScreenState::showAvatarRefused() {
  unawaited(context().read<LogService>().log("Account picture refused: not an https address"));
}

}  // namespace app
