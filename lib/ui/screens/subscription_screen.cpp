/*
 * Shows the stored subscriptions and lets the user add, update, activate, open and delete them.
 * The list is drawn from the connection provider, which the screen and its items watch, so a
 * finished action shows up through a rebuild. Update and removal end in tellActionFailure, which
 * puts a failure in place of the list until it is dismissed, while a failed add is told inside its
 * own dialog. The address text and the form key belong to the screen and are shared with the
 * dialog. Because actions can finish after their widgets are gone, waits are either bound to a
 * state or checked with a lifetime token.
 */
#include "lib/ui/screens/subscription_screen.h"

#include <algorithm>
#include <cstdio>

#include "lib/engine/xray_provider.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/l10n/local_formats.h"
#include "lib/ui/presentation/subscription_utils.h"
#include "lib/ui/screens/add_config_screen.h"
#include "lib/ui/screens/subscription_details_screen.h"
#include "lib/ui/screens/subscription_failure_text.h"
#include "lib/ui/theme/app_theme.h"
#include "lib/utils/text.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/scroll.h"

namespace app {
namespace {

using namespace toolkit;

// Used for the message after a deletion. The other messages here do not set a duration.
constexpr Duration kDeleteMessageDuration{3000};

// The muted small style shared by the dates, the counts, the preview figures and the note in the
// delete dialog.
TextStyle greySmall(BuildContext& context) {
  TextStyle s = Theme::of(context).textTheme.bodySmall;
  s.color = AppTheme::mutedText(Theme::of(context));
  return s;
}

// The address dialog: one field bound to the screen's controller, Cancel and Add. Add stays
// disabled while the add it started runs; an add that stored nothing leaves the dialog open with
// the text and the reason beneath it.
class AddSubscriptionDialog : public StatefulWidget {
 public:
  // Answers the failure's text, empty when the add stored the subscription (or nothing is left
  // to tell it to).
  using OnAdd = std::function<Future<std::string>(std::shared_ptr<Route> dialog, std::string address)>;
  // The key and the controller come from the screen, so the dialog can be closed and opened again
  // while the text typed so far stays where it was.
  AddSubscriptionDialog(GlobalKey formKey, std::shared_ptr<TextEditingController> controller, OnAdd onAdd)
      : formKey(std::move(formKey)), controller(std::move(controller)), onAdd(std::move(onAdd)) {}
  std::unique_ptr<StateBase> createState() const override;

  // Used by submit to reach the form's state and run its validator.
  GlobalKey formKey;
  // Shared ownership with the screen. The dialog reads the text and listens to it but does not
  // clear it.
  std::shared_ptr<TextEditingController> controller;
  OnAdd onAdd;
};

// Moves between three conditions: idle, adding, and idle with a reason shown. submit makes the
// changes between them, and the text listener leads from the last back to the first.
class AddSubscriptionDialogState : public State<AddSubscriptionDialog> {
 public:
  void initState() override {
    // The reason speaks of the text that failed: another text takes it away.
    listener_ = widget().controller->addListener([this] {
      // Comparing with the failed text keeps the reason in place when the controller notifies
      // without a change of text. The empty check spares a rebuild at every key press while no
      // reason is shown.
      if (!error_.empty() && widget().controller->text() != failedText_) setState([this] { error_.clear(); });
    });
  }
  // The controller outlives the dialog, and the listener holds a pointer to this state. Left
  // registered, it would be called on a destroyed object at the next change of text.
  void dispose() override {
    widget().controller->removeListener(listener_);
    State::dispose();
  }

  WidgetRef build(BuildContext& context) override {
    const AppLocalizations& l = AppLocalizations::of(context);
    const std::string emptyMessage = l.tr("subscriptions.validationUrl");
    // An empty function is what disables the Add button. It is filled in only while no add is
    // running.
    std::function<void()> add;
    if (!adding_) add = [this] { unawaited(submit()); };
    return AlertDialog(
        {.title = Text(l.tr("subscriptions.addTitle")),
         .content = Form(TextFormField({.controller = widget().controller.get(),
                                        .decoration = {.labelText = l.tr("subscriptions.fieldUrl"), .errorText = error_},
                                        .keyboardType = TextInputType::url,
                                        .validator = [emptyMessage](const std::string& text) -> std::optional<std::string> {
                                          // An address of nothing but blanks counts as empty.
                                          // submit trims with the same function, so whatever
                                          // passes here still has characters left when it is
                                          // handed on.
                                          if (trimUnicode(text).empty()) return emptyMessage;
                                          return std::nullopt;
                                        },
                                        .key = Key("subscription-address-field")}),
                         widget().formKey),
         .actions = {TextButton({.onPressed = [&context] { Navigator::pop(context); },
                                 .child = Text(l.tr("general.cancel"))}),
                     TextButton({.onPressed = add, .child = Text(l.tr("general.add")), .key = Key("subscription-address-add")})}});
  }

  const std::string& error() const { return error_; }

 private:
  // Validates, marks the dialog as busy, runs the add and then shows its answer. An empty answer
  // leaves the dialog idle with no reason.
  Future<void> submit() {
    // Guards against a second call that arrives before the rebuild has disabled the button, which
    // would start the same add twice.
    if (adding_) co_return;
    // The form's state is null while no form is attached to the key, so that is checked before
    // validating.
    auto* form = widget().formKey.currentState<FormState>();
    if (form == nullptr || !form->validate()) co_return;
    // Done before the wait, so the button is disabled and the previous reason is gone while the
    // add runs.
    setState([this] {
      adding_ = true;
      error_.clear();
    });
    // Copied, because the field can still be edited during the wait. This is the untrimmed text,
    // and only the argument passed to onAdd is trimmed.
    const std::string typed = widget().controller->text();
    // The dialog's own route goes along, so the screen can tell later whether this very dialog is
    // still on top. After a successful add the dialog is popped, and the wait is then dropped
    // together with this state.
    const std::string failure = co_await whileMounted(widget().onAdd(Route::of(context()), trimUnicode(typed)));
    setState([this, &failure, &typed] {
      adding_ = false;
      error_ = failure;
      // Must be the text exactly as typed. With "abc " in the field and a trimmed "abc" kept here,
      // the listener would see a difference at its next call and remove the reason although
      // nothing was edited.
      failedText_ = typed;
    });
  }

  bool adding_ = false;
  std::string error_;
  std::string failedText_;
  // The handle returned by addListener, needed to remove that same listener in dispose.
  ListenerId listener_ = 0;
};

std::unique_ptr<StateBase> AddSubscriptionDialog::createState() const {
  return std::make_unique<AddSubscriptionDialogState>();
}

// One card of the list. It reads the subscription and the callbacks from its widget, and watches
// the provider only to know whether it is the active one.
class SubscriptionListItemState : public State<SubscriptionListItem> {
 public:
  WidgetRef build(BuildContext& context) override {
    const AppLocalizations& l = AppLocalizations::of(context);
    const ThemeData& theme = Theme::of(context);
    const ColorScheme& scheme = theme.colorScheme;
    XrayProvider& xray = context.watch<XrayProvider>();
    const Subscription& subscription = widget().subscription;
    // Decides the chip in the title, the label or button among the actions, the tint and the
    // border, so all of them change together in one rebuild.
    const bool active = xray.activeSubscriptionId() == subscription.id;

    TextStyle name = theme.textTheme.titleMedium;
    name.fontWeight = 700;
    // The name takes the free width and is cut with an ellipsis, which leaves room for the chip at
    // the end of the row.
    Widgets titleRow{Expanded(Text(subscription.name, {.style = name, .maxLines = 1, .overflow = TextOverflow::ellipsis}))};
    if (active) {
      TextStyle chip = theme.textTheme.labelSmall;
      chip.color = scheme.primary;
      chip.fontWeight = 600;
      titleRow.push_back(Container({.padding = EdgeInsets::symmetric(8, 3),
                                    .decoration = BoxDecoration{.color = scheme.primary.withOpacity(0.12),
                                                                .borderRadius = BorderRadius::circular(12)},
                                    .child = Row({Icon(Icons::check, 14.0, scheme.primary), SizedBox::width(4),
                                                  Text(l.tr("general.active"), {.style = chip})},
                                                 {.mainAxisSize = MainAxisSize::min}),
                                    .key = Key("subscription-active-chip")}));
    }
    TextStyle url = theme.textTheme.bodySmall;
    url.color = AppTheme::mutedText(theme);

    Widgets column{Row(titleRow), SizedBox::height(4),
                   Text(subscription.url, {.style = url, .maxLines = 1, .overflow = TextOverflow::ellipsis})};
    // Account figures exist only for some subscriptions. Without them the card goes straight from
    // the address to the update line.
    if (subscription.info) {
      column.push_back(SizedBox::height(10));
      column.push_back(buildPreviewInfo(context, *subscription.info));
    }
    column.push_back(SizedBox::height(10));
    column.push_back(
        Row({Expanded(Text(l.tr("subscriptions.updatedAt", {{"date", formatSubscriptionDate(l, subscription.lastUpdated)}}),
                           {.style = greySmall(context), .maxLines = 1, .overflow = TextOverflow::ellipsis})),
             Text(l.tr("subscriptions.serverCount", {{"count", std::to_string(subscription.configIds.size())}}),
                  {.style = greySmall(context), .maxLines = 1})}));
    column.push_back(SizedBox::height(6));

    Widgets actions;
    // The active subscription shows a plain label where the others have a button, so the button is
    // offered only where it would change something.
    if (active) {
      TextStyle current = theme.textTheme.labelLarge;
      current.color = scheme.primary;
      actions.push_back(Padding(EdgeInsets::symmetric(8, 10), Text(l.tr("subscriptions.currentlyActive"), {.style = current})));
    } else {
      actions.push_back(OutlinedButton({.onPressed = [this] { unawaited(setActive()); },
                                        .child = Row({Icon(Icons::checkCircle, 18.0), SizedBox::width(6),
                                                      Text(l.tr("subscriptions.setActive"))},
                                                     {.mainAxisSize = MainAxisSize::min}),
                                        .padding = EdgeInsets::symmetric(16, 8)}));
    }
    // The callback is looked up in the widget at the moment of the tap, so after a rebuild the
    // newest one runs and not the one present when this button was made.
    actions.push_back(IconButton({.icon = Icons::refresh,
                                  .onPressed = [this] { widget().onUpdate(); },
                                  .tooltip = l.tr("subscriptions.tooltipUpdate")}));
    // Deleting goes through a question first. The widget's onDelete is called only from that
    // dialog's confirm button.
    actions.push_back(IconButton({.icon = Icons::deleteIcon,
                                  .onPressed = [this] { unawaited(showDeleteConfirmationDialog()); },
                                  .tooltip = l.tr("subscriptions.tooltipDelete")}));
    // A wrap and not a row, so long translations of the button move the icons to a second line
    // when the card is narrow.
    column.push_back(Wrap(actions, {.spacing = 4, .runSpacing = 4, .alignment = WrapAlignment::end}));

    // The active card's tint is blended over the card colour at 6%.
    const Color card = theme.cardColor;
    // Tap and keyboard activation both open the details, and a long press activates the
    // subscription. The border is 2 wide in both states and merely transparent when inactive, so
    // the content does not shift when the active subscription changes.
    return Padding(
        EdgeInsets::symmetric(16, 6),
        focusable([this] { openDetails(); },
                  GestureDetector({.onTap = [this] { openDetails(); },
                                   .onLongPress = [this] { unawaited(setActive()); },
                                   .child = Container({.padding = EdgeInsets::all(16),
                                                       .decoration = BoxDecoration{
                                                           .color = active ? alphaBlend(scheme.primary.withOpacity(0.06), card) : card,
                                                           .border = BorderSide{active ? scheme.primary : Colors::transparent, 2},
                                                           .borderRadius = BorderRadius::circular(16)},
                                                       .child = Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                .mainAxisSize = MainAxisSize::min})})}),
                  {.radius = 16}));
  }

 private:
  // The short form of what the details screen shows: state, days left and traffic used. The three
  // pieces wrap onto further lines when the card is too narrow for them.
  WidgetRef buildPreviewInfo(BuildContext& context, const SubscriptionInfo& info) {
    const AppLocalizations& l = AppLocalizations::of(context);
    const ThemeData& theme = Theme::of(context);
    const Color status = info.isActive ? AppTheme::positiveText(theme) : AppTheme::negativeText(theme);
    TextStyle chip = theme.textTheme.labelSmall;
    chip.color = status;
    chip.fontWeight = 600;
    // The day count is worked out only for a subscription that has an end; an unlimited one shows
    // a word in its place.
    const std::string days = isSubscriptionUnlimited(info)
                                 ? l.tr("home.status.unlimited")
                                 : l.tr("subscriptions.previewDaysLeft", {{"days", std::to_string(displayDaysLeft(info))}});
    return Wrap({Container({.padding = EdgeInsets::symmetric(8, 3),
                            .decoration = BoxDecoration{.color = status.withOpacity(0.12),
                                                        .borderRadius = BorderRadius::circular(12)},
                            .child = Row({Icon(info.isActive ? Icons::checkCircle : Icons::error, 14.0, status),
                                          SizedBox::width(4),
                                          Text(info.isActive ? l.tr("subscriptions.previewActive")
                                                             : l.tr("subscriptions.previewInactive"),
                                               {.style = chip})},
                                         {.mainAxisSize = MainAxisSize::min})}),
                 buildPreviewItem(context, Icons::clock, days), buildPreviewItem(context, Icons::dataUsage, localSizeText(l, info.trafficUsed))},
                {.spacing = 12, .runSpacing = 6});
  }

  WidgetRef buildPreviewItem(BuildContext& context, const IconData& icon, const std::string& text) {
    return Row({Icon(icon, 14.0, AppTheme::mutedText(Theme::of(context))), SizedBox::width(4), Text(text, {.style = greySmall(context)})},
               {.mainAxisSize = MainAxisSize::min});
  }

  void openDetails() {
    // A copy, because the route's builder runs apart from this call and the list item may have
    // been rebuilt with other data or removed by then.
    const Subscription subscription = widget().subscription;
    unawaited(Navigator::push(context(), std::make_shared<MaterialPageRoute>([subscription](BuildContext&) -> WidgetRef {
                                return SubscriptionDetailsScreen(subscription);
                              })));
  }

  // Switches the active subscription and confirms it once the provider has finished. If the card
  // goes away during the wait, no message is shown from here.
  Future<void> setActive() {
    // Copied before the wait, so the message names the subscription that was chosen even when the
    // widget has been replaced meanwhile.
    const Subscription subscription = widget().subscription;
    co_await whileMounted(context().read<XrayProvider>().setActiveSubscription(subscription.id));
    ScaffoldMessenger::of(context()).showSnackBar(
        {.content = Text(AppLocalizations::of(context()).tr("subscriptions.snackbarActive", {{"name", subscription.name}})),
         .kind = SnackBarKind::done});
  }

  Future<void> showDeleteConfirmationDialog() {
    // The question stays open for as long as the user likes, and the list can change beneath it.
    // The copies make sure that the prompt, the removal and the message all speak of the same
    // subscription.
    const Subscription subscription = widget().subscription;
    const std::function<void()> remove = widget().onDelete;
    // The messenger of the screen: the dialog covers the whole window, above the tab's stack.
    ScaffoldMessengerState* messenger = &ScaffoldMessenger::of(context());
    // Made apart from the wait: a closure inside an awaited expression is destroyed twice when the
    // wait is dropped with this state (GCC 12).
    auto builder = [subscription, remove, messenger](BuildContext& dialog) -> WidgetRef {
      // Texts and theme are read through the dialog's own context, since the builder runs for the
      // dialog and not for this card.
      const AppLocalizations& l = AppLocalizations::of(dialog);
      const std::string count = std::to_string(subscription.configIds.size());
      return AlertDialog(
          {.title = Text(l.tr("subscriptions.deleteTitle")),
           .content = Column({Text(l.tr("subscriptions.deletePrompt", {{"name", subscription.name}})), SizedBox::height(8),
                              Text(l.tr("subscriptions.deleteDescription", {{"count", count}}), {.style = greySmall(dialog)})},
                             {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min}),
           .actions = {TextButton({.onPressed = [&dialog] { Navigator::pop(dialog); }, .child = Text(l.tr("general.cancel"))}),
                       TextButton({.onPressed =
                                       [&dialog, subscription, remove, count, messenger] {
                                         // The order matters here: the message is composed while
                                         // the dialog's context is still in use, then the removal
                                         // starts, then the dialog closes. The message is shown
                                         // last through the messenger fetched from the screen,
                                         // because the dialog is gone by then.
                                         const AppLocalizations& text = AppLocalizations::of(dialog);
                                         const std::string message = text.tr(
                                             "subscriptions.deleteToast", {{"name", subscription.name}, {"count", count}});
                                         remove();
                                         Navigator::pop(dialog);
                                         messenger->showSnackBar(
                                             {.content = Text(message), .kind = SnackBarKind::done, .duration = kDeleteMessageDuration});
                                       },
                                   .child = Text(l.tr("general.delete")),
                                   .foregroundColor = AppTheme::negativeText(Theme::of(dialog)),
                                   .key = Key("subscription-delete-confirm")})}});
    };
    Future<std::optional<std::monostate>> closed = showDialog(context(), builder);
    // The dialog's result is not used: all the work happens in its buttons. The future is moved in
    // because it is a named variable.
    co_await whileMounted(std::move(closed));
  }
};

}  // namespace

// Also used by the details screen, so the list and the details show the update time in the same
// pattern.
std::string formatSubscriptionDate(const AppLocalizations& l10n, const DateTime& value) {
  return localDateTime(l10n, value, kSubscriptionDatePattern);
}

std::unique_ptr<StateBase> SubscriptionScreen::createState() const { return std::make_unique<SubscriptionScreenState>(); }

std::unique_ptr<StateBase> SubscriptionListItem::createState() const {
  return std::make_unique<SubscriptionListItemState>();
}

// Picks one body in order of priority: the loading circle, then a failure to be acknowledged, then
// the empty hint, then the list. A failure that arrives during loading therefore appears only once
// loading has ended.
WidgetRef SubscriptionScreenState::build(BuildContext& context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  XrayProvider& xray = context.watch<XrayProvider>();
  WidgetRef body;
  if (xray.isLoading()) {
    body = Center(CircularProgressIndicator());
  } else if (actionFailure_) {
    // The failure takes the place of the list, and only its OK button leads back. Subscriptions
    // already stored are not touched by this.
    TextStyle error = Theme::of(context).textTheme.bodyLarge;
    error.color = AppTheme::negativeText(Theme::of(context));
    body = Center(Padding(EdgeInsets::all(24),
                          Column({Text(actionFailure_->text,
                                       {.style = error, .textAlign = TextAlign::center, .key = Key("subscriptions-error")}),
                                  SizedBox::height(16),
                                  FilledButton({.onPressed = [this] { dismissActionFailure(); },
                                                .child = Text(l.tr("general.ok")),
                                                .key = Key("subscriptions-error-ok")})},
                                 {.mainAxisSize = MainAxisSize::min})));
  } else if (xray.subscriptions().empty()) {
    TextStyle title = Theme::of(context).textTheme.titleMedium;
    body = Center(Column({Icon(Icons::link, 56.0, AppTheme::mutedText(Theme::of(context))), SizedBox::height(16),
                          Text(l.tr("subscriptions.emptyTitle"), {.style = title}), SizedBox::height(16),
                          FilledButton({.onPressed = [this] { showAddMenu(); },
                                        .child = Text(l.tr("subscriptions.emptyAction")),
                                        .key = Key("subscriptions-empty-add")})},
                         {.mainAxisSize = MainAxisSize::min}));
  } else {
    // A copy that the item builder also keeps. Items are built by index, so the count and the
    // entries must come from the same list even if the provider's list changes in between.
    const std::vector<Subscription> subscriptions = xray.subscriptions();
    body = ListView::builder(
        int(subscriptions.size()),
        [subscriptions, this](BuildContext& item, int index) -> WidgetRef {
          const Subscription& subscription = subscriptions[size_t(index)];
          // The callbacks keep this pointer and so do not need the item's context, which may be
          // gone when they run.
          XrayProvider* provider = &item.read<XrayProvider>();
          // The token outlives this state and tells tellActionFailure after its wait whether the
          // state still exists.
          auto alive = lifetime();
          // The subscription's id is the key, so a card keeps its own state when others are added
          // or removed around it.
          return SubscriptionListItem(
              subscription,
              [this, alive, provider, subscription] {
                // The action is only started here. Its outcome is awaited in tellActionFailure, so
                // the tap returns at once.
                unawaited(tellActionFailure(alive, provider->updateSubscription(subscription), Action::update));
              },
              [this, alive, provider, subscription] {
                unawaited(tellActionFailure(alive, provider->removeSubscription(subscription), Action::removal));
              },
              Key(subscription.id));
        },
        {.padding = EdgeInsets::symmetric(0, 8)});
  }
  // The add button is outside the choice of body, so it is there during loading and beneath a
  // failure too.
  return Scaffold({.appBar = AppBar({.title = Text(l.tr("subscriptions.title"))}),
                   .body = body,
                   .floatingActionButton = FloatingActionButton(
                       {.onPressed = [this] { showAddMenu(); }, .icon = Icons::add, .key = Key("subscriptions-add")})});
}

// Opens a bottom sheet with the two ways to add something: a subscription address or a single
// config. It is reached from both the floating button and the empty hint.
void SubscriptionScreenState::showAddMenu() {
  unawaited(showModalBottomSheet(context(), [this](BuildContext& sheet) -> WidgetRef {
    const AppLocalizations& l = AppLocalizations::of(sheet);
    return Padding(
        EdgeInsets::only(8, 0, 8, 16),
        Column({ListTile({.leading = Icon(Icons::link),
                          .title = Text(l.tr("subscriptions.addTitle")),
                          .onTap =
                              [this, &sheet] {
                                // The sheet is popped first. In the opposite order the pop could
                                // take away the dialog just opened and leave the sheet.
                                Navigator::pop(sheet);
                                showAddSubscriptionDialog();
                              },
                          .key = Key("add-menu-subscription")}),
                ListTile({.leading = Icon(Icons::tune),
                          .title = Text(l.tr("home.bottomSheet.addConfigTitle")),
                          .subtitle = Text(l.tr("home.bottomSheet.addConfigSubtitle")),
                          .onTap =
                              [this, &sheet] {
                                // Same order as above: the sheet leaves before the next screen is
                                // pushed. The push uses the screen's context, as the sheet's own
                                // belongs to something already closed.
                                Navigator::pop(sheet);
                                unawaited(Navigator::push(context(), std::make_shared<MaterialPageRoute>(
                                                                         [](BuildContext&) -> WidgetRef { return AddConfigScreen(); })));
                              },
                          .key = Key("add-menu-config")})},
               {.mainAxisSize = MainAxisSize::min}));
  }));
}

// Waits for an update or a removal and turns a failure into the text that build shows. The
// arguments are taken by value, since a coroutine must own whatever it uses after a wait.
Future<void> SubscriptionScreenState::tellActionFailure(LifetimeToken alive, Future<EngineOutcome> action,
                                                        Action kind) {
  // This wait is not bound to the state, so the state may be destroyed when it ends. That is why
  // the token is asked before mounted(), which already reads a member of this object. Success
  // leaves silently.
  const EngineOutcome outcome = co_await action;
  // An update dropped because its subscription went meanwhile failed nothing.
  if (outcome.ok || outcome.error.empty() || !alive.alive() || !mounted()) co_return;
  const AppLocalizations& l = AppLocalizations::of(context());
  // A failure of no kind reads as the unknown one.
  std::string text = kind == Action::removal ? l.tr("subscriptions.error.removal") : subscriptionFailureText(l, outcome.failure);
  // Two texts are kept: the translated one for the screen, and the engine's own, by which
  // dismissActionFailure recognises the same failure in the provider.
  setState([this, &text, &outcome] { actionFailure_ = ActionFailure{std::move(text), outcome.error}; });
}

// Called by the OK button. After the reset the next build falls through to the empty hint or the
// list.
void SubscriptionScreenState::dismissActionFailure() {
  XrayProvider& xray = context().read<XrayProvider>();
  // The connection state's text of the same failure goes with it; any other stays.
  if (actionFailure_ && xray.error() == actionFailure_->engineError) xray.clearError();
  setState([this] { actionFailure_.reset(); });
}

void SubscriptionScreenState::showAddSubscriptionDialog() {
  // The dialog may outlive this screen, so the token is checked before any member is used. A dead
  // screen answers with an empty string at once, which the dialog takes as nothing to report.
  auto onAdd = [this, alive = lifetime()](std::shared_ptr<Route> dialog, std::string address) -> Future<std::string> {
    if (!alive.alive()) return Future<std::string>::value(std::string());
    return addFromDialog(std::move(dialog), std::move(address));
  };
  // The key and the controller are copied into the builder, so the dialog shares ownership of the
  // text and does not reach it through this state.
  unawaited(showDialog(context(), [formKey = formKey_, controller = addressController_, onAdd](BuildContext&) -> WidgetRef {
    return AddSubscriptionDialog(formKey, controller, onAdd);
  }));
}

// Runs one add for the dialog and answers with the text to show there, empty when the subscription
// is stored. The address is taken by value because it is compared again after the wait.
Future<std::string> SubscriptionScreenState::addFromDialog(std::shared_ptr<Route> dialog, std::string address) {
  // Asks for the outermost navigator, where the dialog lies above the tab's own stack. It is
  // fetched before the wait and used afterwards to find and close the dialog.
  NavigatorState& navigator = Navigator::of(context(), true);
  XrayProvider& xray = context().read<XrayProvider>();
  const EngineOutcome outcome = co_await whileMounted(xray.addSubscription(address));
  // The outcome alone does not decide. If it is not ok but the list holds an entry with exactly
  // this address, the add counts as stored, so the dialog closes and shows no reason.
  const bool stored = outcome.ok || std::any_of(xray.subscriptions().begin(), xray.subscriptions().end(),
                                                [&address](const Subscription& s) { return s.url == address; });
  // True only when the top route is the very dialog that asked and something lies beneath it. If
  // the user has cancelled, or another route has come on top, the comparison fails and nothing is
  // popped.
  const bool dialogShown = dialog && navigator.depth() > 1 && &navigator.top() == dialog.get();
  if (!stored) {
    // The dialog says why, beneath the text: the list has nothing more to report about it.
    if (xray.error() == outcome.error) xray.clearError();
    // Becomes the error text under the field. The dialog stays open and the controller keeps the
    // address, ready to be corrected.
    co_return subscriptionFailureText(AppLocalizations::of(context()), outcome.failure);
  }
  // The dialog may have been closed meanwhile: then nothing above this screen is popped.
  if (dialogShown) navigator.pop();
  // Reached only after a stored add. A cancelled or failed one keeps its text for the next
  // opening. The dialog's listener does nothing on this change, since submit emptied the reason
  // before the add began.
  addressController_->clear();
  co_return std::string();
}

}  // namespace app
