/*
 * Draws a support conversation for the signed-in account, or a sign-in prompt when there is none,
 * and keeps it current by polling. Opening runs one full synchronize, and a periodic timer then
 * asks with the last known id; send posts the typed text and schedules one extra sync shortly
 * after. Both paths feed merge, which owns the ordered, duplicate-free list. The list, the seen
 * ids and the last id belong to one account at a time: followAccount resets them on a switch, and
 * answers that arrive after a switch are not merged.
 */
#include "lib/ui/screens/support_chat_screen.h"

#include <algorithm>
#include <cstdio>

#include "lib/account/auth_provider.h"
#include "lib/account/support_service.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/account_identity.h"
#include "lib/ui/widgets/icon_label.h"
#include "lib/ui/widgets/telegram_login_dialog.h"
#include "lib/utils/log_service.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/text.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/colors.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/text_field.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/binding.h"

namespace app {

using namespace toolkit;

namespace {

// The string-table key for a failure's code; the code itself goes to the log only.
std::string supportErrorKey(const std::string& code) {
  // Two codes share one text, since either way the user has to sign in again. "unauthorized" is
  // also what send sets itself when it finds no token.
  if (code == "invalidToken" || code == "unauthorized") return "support.error.unauthorized";
  // Only listed codes may form a key, so "timeout" gives "support.error.timeout" while a code not
  // in the list falls through to the unknown text. A new code needs an entry here as well as a
  // string in the table.
  for (const char* known : {"network", "timeout", "invalidResponse", "threadClosed", "notConfigured"}) {
    if (code == known) return std::string("support.error.") + known;
  }
  return "support.error.unknown";
}

// An upper bound only: a short message gives a narrower bubble, and the Align around it pushes it
// to its side.
constexpr double kBubbleMaxWidth = 520;
constexpr Duration kScrollDuration{220};

WidgetRef messageBubble(BuildContext& context, const SupportMessage& message, Key key) {
  const ThemeData& theme = Theme::of(context);
  const ColorScheme& scheme = theme.colorScheme;
  const bool mine = message.isFromUser();
  TextStyle text = theme.textTheme.bodyMedium;
  text.height = 1.35;
  text.color = mine ? scheme.onPrimaryContainer : scheme.onSurface;
  TextStyle time = theme.textTheme.bodySmall;
  time.fontSize = 11;
  // Set apart by its size and, on the staff's side, the muted colour; not faded, so that it stays
  // readable on the bubble.
  time.color = mine ? scheme.onPrimaryContainer : scheme.onSurfaceVariant;
  // One corner of the four is tighter, 4 against 14, and which one it is depends on the side the
  // bubble stands on.
  const BorderRadius corners =
      mine ? BorderRadius{14, 14, 4, 14} : BorderRadius{14, 14, 14, 4};
  // The staff's side neutral: in the light theme the surface variant is nearly the pink of ours.
  const Color theirs = scheme.brightness == Brightness::light ? alphaBlend(scheme.onSurface.withOpacity(0.06), scheme.surface)
                                                              : scheme.surfaceVariant;
  WidgetRef bubble = ConstrainedBox(
      BoxConstraints{0, kBubbleMaxWidth, 0, kInfinity},
      Container({.padding = EdgeInsets::symmetric(12, 9),
                 .decoration = BoxDecoration{.color = mine ? scheme.primaryContainer : theirs,
                                             .borderRadius = corners},
                 .child = Column({Text(message.text, {.style = text}),
                                  Text(supportMessageTime(message.createdAt), {.style = time})},
                                 {.crossAxisAlignment = mine ? CrossAxisAlignment::end : CrossAxisAlignment::start,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 4}),
                 .key = std::move(key)}));
  return Padding(EdgeInsets::symmetric(0, 4), Align(mine ? Alignment::centerRight() : Alignment::centerLeft(), bubble));
}

}  // namespace

// Converts to local time first, then pads both parts with zeros: 9 hours 5 minutes gives "09:05".
// That is five characters and the terminator, within the buffer of 8. The date is not shown, so
// messages of different days differ only by their order.
std::string supportMessageTime(const DateTime& createdAt) {
  const DateTime::Fields local = createdAt.toLocal().fields();
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.hour, local.minute);
  return text;
}

std::unique_ptr<StateBase> SupportChatScreen::createState() const { return std::make_unique<SupportChatScreenState>(); }

SupportChatScreenState::SupportChatScreenState() = default;
SupportChatScreenState::~SupportChatScreenState() = default;

// The service is opened here and released in dispose, so it lives exactly as long as this state.
// initState cannot wait, hence open runs on unawaited.
void SupportChatScreenState::initState() {
  service_ = context().read<AppServices>().openSupportChat();
  unawaited(open());
}

// Both timers are cancelled before the service is disposed, so that neither starts a sync on a
// service already shut down.
void SupportChatScreenState::dispose() {
  poll_.cancel();
  followUp_.cancel();
  service_->dispose();
}

Future<void> SupportChatScreenState::open() {
  // The first sync is awaited before the timer exists, so the request for the thread goes ahead of
  // the polls. Polling starts even when nobody is signed in: the ticks then find no token, and the
  // first one after a sign-in loads the messages.
  co_await whileMounted(synchronize(true));
  poll_.cancel();
  LifetimeToken alive = lifetime();
  // The token is tested before mounted(), because it is a copy held by the callback and can be
  // asked even when the state behind `this` is gone.
  poll_ = Timer::periodic(kSupportPollInterval, [this, alive] {
    if (alive.alive() && mounted()) unawaited(synchronize(false));
  });
}

// A signed-in user may still have no token, or an empty one; both count as none here. build looks
// at the user alone, so such a user sees the chat and not the sign-in block.
std::optional<std::string> SupportChatScreenState::accessToken() {
  const std::optional<UserProfile>& user = context().read<AuthProvider>().user();
  if (user && user->backendToken && !user->backendToken->empty()) return user->backendToken;
  return std::nullopt;
}

// Ties the stored messages to an account. It is called before each use of them, in build,
// synchronize and send, and does nothing when the account is unchanged. Signing out also changes
// nothing, so signing in again to the same account finds the earlier messages still there.
void SupportChatScreenState::followAccount() {
  const std::optional<std::string> account = accountKeyOf(context().read<AuthProvider>().user());
  if (!account || account == messagesAccount_) return;
  // On the first account there is nothing to drop. On a switch the last id must go back to 0
  // together with the list, or the next poll would ask the new account's thread from the former
  // account's position.
  if (messagesAccount_) {
    messages_.clear();
    seenIds_.clear();
    lastId_ = 0;
    loading_ = true;
  }
  messagesAccount_ = account;
}

// Adds what is not yet known and keeps the list ordered by id. With 7 stored and 9, 8, 7 received,
// 7 is skipped, the list becomes 7, 8, 9 and the last id 9. Callers run it inside setState, as it
// does not ask for a rebuild itself.
void SupportChatScreenState::merge(const std::vector<SupportMessage>& received) {
  bool added = false;
  for (const SupportMessage& message : received) {
    // The insert tests and records in one step. Repeats are expected: a message just sent is
    // merged from the answer to send and may come again with a poll.
    if (!seenIds_.insert(message.id).second) continue;
    messages_.push_back(message);
    lastId_ = std::max(lastId_, message.id);
    added = true;
  }
  if (!added) return;
  std::stable_sort(messages_.begin(), messages_.end(),
                   [](const SupportMessage& a, const SupportMessage& b) { return a.id < b.id; });
}

void SupportChatScreenState::log(const std::string& line) {
  // context() is used only while mounted, since failures can be reported after an await.
  if (mounted()) unawaited(context().read<LogService>().log(line));
}

Future<void> SupportChatScreenState::synchronize(bool initial) {
  // One sync at a time: a tick that comes during a slow request is dropped, not queued. No await
  // stands between the test and the set, and each early return below has to clear the flag, or
  // polling would stop for good.
  if (syncing_) co_return;
  syncing_ = true;
  const std::optional<std::string> token = accessToken();
  if (!token) {
    setState([this] {
      // Without a token the state goes back to loading, not to an error: a user whose token has
      // not arrived sees the progress circle until a later poll finds one.
      loading_ = true;
      error_.reset();
    });
    syncing_ = false;
    co_return;
  }
  followAccount();
  // A copy, taken before the request, since messagesAccount_ may change in build while the answer
  // is awaited.
  const std::optional<std::string> account = messagesAccount_;
  std::vector<SupportMessage> received;
  // Failures are carried out of the try in locals because C++ forbids co_await inside a catch
  // handler, and the 401 case below has to await the session refresh.
  std::optional<SupportServiceException> rejected;
  std::optional<std::string> crash;  // an exception's text, which may be empty
  try {
    if (initial) co_await whileMounted(service_->ensureThread(*token));
    // The first sync asks from 0, for the whole conversation; later ones pass the highest id held,
    // which is 0 again after an account switch.
    received = co_await whileMounted(service_->getMessages(*token, initial ? 0 : lastId_));
  } catch (const SupportServiceException& e) {
    rejected = e;
  } catch (const std::exception& e) {
    crash = e.what();
  }
  if (accountKeyOf(context().read<AuthProvider>().user()) != account) {
    // The account changed while the answer was on its way: it is not this account's.
    syncing_ = false;
    co_return;
  }
  if (rejected) {
    log("Support sync failed (" + rejected->code() + "): " + rejected->what());
    // The refused request is not repeated here. The error is shown even if the refresh succeeds,
    // and the next sync reads the token afresh and clears the error when it gets an answer.
    // syncing_ stays set meanwhile, so no poll goes out during the refresh.
    if (rejected->status() == 401) {
      auto refreshed = context().read<AuthProvider>().refreshSession();
      try {
        co_await whileMounted(refreshed);
      } catch (...) {
        log("Refreshing the session after a refused sync failed: " + describeError(std::current_exception()));
      }
    }
    setState([&] {
      loading_ = false;
      error_ = rejected->code();
    });
  } else if (crash) {
    log("Support sync crashed: " + *crash);
    setState([this] {
      loading_ = false;
      error_ = "unknown";
    });
  } else {
    // Taken from the answer, so a poll that brings nothing leaves the scroll position alone and
    // does not pull a reader away from older messages.
    const bool hadMessages = !received.empty();
    setState([&] {
      merge(received);
      loading_ = false;
      error_.reset();
    });
    if (hadMessages) scrollToBottomSoon();
  }
  syncing_ = false;
}

// Uses its own flag, not syncing_, so a message can be sent while a poll is under way. Text of
// nothing but white space is ignored, as is a second call during a send, which Enter can still
// cause while the button shows progress.
Future<void> SupportChatScreenState::send() {
  const std::string text = trimUnicode(input_.text());
  if (text.empty() || sending_) co_return;
  const std::optional<std::string> token = accessToken();
  if (!token) {
    setState([this] { error_ = "unauthorized"; });
    co_return;
  }
  followAccount();
  const std::optional<std::string> account = messagesAccount_;
  setState([this] {
    sending_ = true;
    error_.reset();
  });
  std::optional<SupportMessage> sent;
  std::optional<SupportServiceException> rejected;
  std::optional<std::string> crash;  // an exception's text, which may be empty
  try {
    sent = co_await whileMounted(service_->sendMessage(*token, text));
  } catch (const SupportServiceException& e) {
    rejected = e;
  } catch (const std::exception& e) {
    crash = e.what();
  }
  // The field is left as it is on failure, so the user can send the same text again; it is cleared
  // only after the service has accepted the message.
  if (rejected || crash) {
    log(rejected ? "Support send failed (" + rejected->code() + "): " + rejected->what() : "Support send crashed: " + *crash);
    setState([&] {
      sending_ = false;
      error_ = rejected ? rejected->code() : std::string("unknown");
    });
    co_return;
  }
  input_.clear();
  setState([&] {
    // If the account changed during the request, the message went to the former account's thread
    // and must not appear in this one.
    if (accountKeyOf(context().read<AuthProvider>().user()) == account) merge({*sent});
    sending_ = false;
  });
  scrollToBottomSoon();
  LifetimeToken alive = lifetime();
  // A second send within the delay replaces the pending timer, so a quick series of messages ends
  // in one follow-up sync, counted from the last of them.
  followUp_.cancel();
  followUp_ = Timer::oneShot(kSupportFollowUpDelay, [this, alive] {
    if (alive.alive() && mounted()) unawaited(synchronize(false));
  });
}

void SupportChatScreenState::scrollToBottomSoon() {
  LifetimeToken alive = lifetime();
  // Before the next layout maxScrollExtent does not yet include the new message, so the scroll
  // waits until that frame is done. hasClients is false when the list is not on screen, as during
  // loading.
  WidgetsBinding::instance().addPostFrameCallback([this, alive](Duration) {
    if (!alive.alive() || !mounted() || !scroll_.hasClients()) return;
    unawaited(scroll_.animateTo(scroll_.position().maxScrollExtent(), kScrollDuration, Curves::easeOut));
  });
  // A post-frame callback does not itself ask for a frame; without this it could wait until
  // something else causes one.
  WidgetsBinding::instance().scheduleFrame();
}

WidgetRef SupportChatScreenState::signInBlock(BuildContext& context) {
  AuthProvider& auth = context.watch<AuthProvider>();
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  TextStyle hint = theme.textTheme.bodyLarge;
  hint.color = theme.colorScheme.onSurfaceVariant;
  // Neither pointer owns anything: the provider and the context have to outlive the buttons whose
  // handlers hold them.
  AuthProvider* account = &auth;
  BuildContext* page = &context;
  // While a sign-in is running both buttons get an empty handler, so a second one cannot be
  // started beside it. The watch above rebuilds the block when that state changes.
  const bool busy = auth.isLoading();
  return Center(Padding(
      EdgeInsets::all(24),
      Column({Icon(Icons::supportAgent, 56, theme.colorScheme.primary),
              Text(l10n.tr("support.signInHint"), {.style = hint, .textAlign = TextAlign::center}),
              FilledButton({.onPressed = busy ? std::function<void()>{}
                                              : std::function<void()>([account] { unawaited(account->signInWithGoogle()); }),
                            .child = iconLabel(Icons::login, l10n.tr("profile.signIn")),
                            .key = Key("support-sign-in-google")}),
              OutlinedButton({.onPressed = busy ? std::function<void()>{}
                                                : std::function<void()>([page] { unawaited(showTelegramLoginDialog(*page)); }),
                              .child = iconLabel(Icons::chatBubble, l10n.tr("profile.signInTelegram")),
                              .key = Key("support-sign-in-telegram")})},
             {.mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min, .spacing = 16,
              .key = Key("support-sign-in")})));
}

WidgetRef SupportChatScreenState::inputBar(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  WidgetRef sendButton;
  if (sending_) {
    // The circle of 20 with 10 on each side makes a 40 square, and its empty handler takes the
    // place of the send action.
    sendButton = tappable({}, Padding(EdgeInsets::all(10), SizedBox::square(20, CircularProgressIndicator({.strokeWidth = 2.5}))));
    sendButton = Padding(EdgeInsets::all(0), sendButton, Key("support-sending"));
  } else {
    sendButton = IconButton({.icon = Icons::send,
                             .onPressed = [this] { unawaited(send()); },
                             .color = theme.colorScheme.primary,
                             .key = Key("support-send")});
  }
  const EdgeInsets& fieldPadding = theme.inputDecorationTheme.contentPadding;
  // For example, a font size of 16 and a padding of 12 above and below give 12 + 12 + 16 * 1.2 =
  // 43.2. The 1.2 stands for the line height, so a change of the field's text style has to be
  // followed here.
  const double singleLine = fieldPadding.top + fieldPadding.bottom + theme.textTheme.bodyLarge.fontSize * 1.2;
  return Container({.padding = EdgeInsets{12, 8, 8, 12},
                    .decoration = BoxDecoration{.color = theme.cardColor,
                                                .border = BorderSide{theme.colorScheme.outlineVariant, 1}},
                    .child = Row({Expanded(TextField({.controller = &input_,
                                                      .decoration = {.hintText = l10n.tr("support.inputHint")},
                                                      .maxLines = 4,
                                                      .minLines = 1,
                                                      .onSubmitted = [this](const std::string&) { unawaited(send()); },
                                                      .enterSubmits = true,
                                                      .key = Key("support-input")})),
                                  // As high as the field's first line with its padding: the button
                                  // stays level with a one-line text and at the foot of a longer one.
                                  SizedBox({std::nullopt, singleLine, Center(sendButton)})},
                                 {.crossAxisAlignment = CrossAxisAlignment::end, .spacing = 4}),
                    .key = Key("support-input-bar")});
}

// Reads error_ without a test, so it may be called only while an error is set, as build does. Its
// button fetches messages and does not repeat a failed send, whose text is still in the field.
WidgetRef SupportChatScreenState::errorStrip(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  TextStyle style = theme.textTheme.bodyMedium;
  style.color = theme.colorScheme.onErrorContainer;
  return Container(
      {.padding = EdgeInsets{16, 4, 8, 4},
       .color = theme.colorScheme.errorContainer,
       .child = Row({Icon(Icons::error, 20, theme.colorScheme.error),
                     Expanded(Text(l10n.tr(supportErrorKey(*error_)), {.style = style, .key = Key("support-error")})),
                     TextButton({.onPressed = [this] { unawaited(synchronize(false)); },
                                 .child = Text(l10n.tr("general.refresh")),
                                 .foregroundColor = theme.colorScheme.onErrorContainer,
                                 .padding = EdgeInsets::symmetric(12, 8),
                                 .key = Key("support-refresh")})},
                    {.spacing = 12}),
       .key = Key("support-error-strip")});
}

WidgetRef SupportChatScreenState::build(BuildContext& context) {
  AuthProvider& auth = context.watch<AuthProvider>();
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  // Runs before the messages are read below, so after a switch the former account's messages are
  // not drawn even once. It changes fields without setState, which is fine here as the build using
  // them is already under way.
  followAccount();
  Widgets column;
  if (!auth.user()) {
    column.push_back(Expanded(signInBlock(context)));
  } else {
    WidgetRef main;
    // Loading is tested before emptiness, so the hint for an empty conversation does not flash up
    // before the first answer. After a failed first sync that hint does appear, with the error
    // strip under the input bar.
    if (loading_) {
      main = Center(CircularProgressIndicator(), Key("support-loading"));
    } else if (messages_.empty()) {
      TextStyle hint = theme.textTheme.bodyLarge;
      hint.color = theme.colorScheme.onSurfaceVariant;
      main = Center(Padding(EdgeInsets::all(24), Text(l10n.tr("support.emptyHint"),
                                                       {.style = hint, .textAlign = TextAlign::center, .key = Key("support-empty")})));
    } else {
      main = ListView::builder(
          int(messages_.size()),
          [this](BuildContext& item, int index) {
            const SupportMessage& message = messages_[std::size_t(index)];
            // Keyed by message id and not by index, so a row keeps its identity when the sort puts
            // another message in front of it.
            return messageBubble(item, message, Key("support-message-" + std::to_string(message.id)));
          },
          {.controller = &scroll_, .padding = EdgeInsets::all(16), .key = Key("support-messages")});
    }
    column.push_back(Expanded(main));
    column.push_back(inputBar(context));
    if (error_) column.push_back(errorStrip(context));
  }
  return Scaffold({.appBar = AppBar({.title = Text(l10n.tr("support.title"))}),
                   .body = Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch})});
}

}  // namespace app
