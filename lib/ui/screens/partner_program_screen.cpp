/*
 * Shows the partner balance and referral link and runs the two actions on the balance: spending it
 * on days and asking for a payout. The page rebuilds from AuthProvider, and its cards read the
 * same provider during that build. Both actions share moneyActionRunning_, which is taken before a
 * request starts and given back after its result is shown, so one blocks the other. The payout
 * form is a separate dialog that works on the page's fields and hands the request back to the
 * page; since either can close first, each checks the other's lifetime token before touching it.
 */
#include "lib/ui/screens/partner_program_screen.h"

#include "lib/account/auth_provider.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/partner_program_format.h"
#include "lib/ui/theme/app_theme.h"
#include "lib/ui/widgets/icon_label.h"
#include "lib/utils/service_address.h"
#include "lib/utils/text.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/menus.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/text_field.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/scroll.h"

namespace app {

using namespace toolkit;

namespace {

// A label on the left, its value on the right.
WidgetRef statRow(BuildContext& context, const std::string& label, const std::string& value,
                  std::optional<Color> valueColor, Key key) {
  const ThemeData& theme = Theme::of(context);
  TextStyle labelStyle = theme.textTheme.bodyMedium;
  labelStyle.color = theme.colorScheme.onSurfaceVariant;
  labelStyle.fontWeight = 600;
  TextStyle valueStyle = theme.textTheme.bodyLarge;
  valueStyle.fontWeight = 800;
  valueStyle.color = valueColor.value_or(theme.colorScheme.onSurface);
  // The label takes the spare width, which pushes the value to the right edge. The key sits on the
  // value's text, not on the row.
  return Padding(EdgeInsets::symmetric(0, 6),
                 Row({Expanded(Text(label, {.style = labelStyle})), Text(value, {.style = valueStyle, .key = key})},
                     {.spacing = 12}));
}

WidgetRef heading(BuildContext& context, const std::string& text) {
  TextStyle style = Theme::of(context).textTheme.titleMedium;
  style.fontWeight = 700;
  return Text(text, {.style = style});
}

WidgetRef partnerCard(Widgets children, Key key) {
  return Card({.child = Padding(EdgeInsets::all(16), Column(children, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                       .mainAxisSize = MainAxisSize::min,
                                                                       .spacing = 12})),
               .margin = EdgeInsets::symmetric(0, 6),
               .key = std::move(key)});
}

// Without a user the page still builds, from a default-constructed programme. It is static because
// the function returns a reference, and a local object would be gone by the time the caller reads
// it.
const PartnerProgram& partnerOf(const AuthProvider& auth) {
  static const PartnerProgram kNone;
  return auth.user() ? auth.user()->partnerProgram : kNone;
}

std::string webAddressOf(BuildContext& context) {
  return serviceWebAddress(context.read<AppServices>().environment.backendBaseUrl);
}

// The payout request: method, details and an optional bank, kept by the page between openings.
class WithdrawDialog : public StatefulWidget {
 public:
  // The page is held by reference and can be destroyed while the dialog is open, so its token
  // comes along. The fields are shared instead: the text controllers used by the dialog's inputs
  // stay valid even without the page.
  WithdrawDialog(PartnerProgramScreenState& page, LifetimeToken pageAlive)
      : StatefulWidget(Key("partner-withdraw-dialog")),
        page(page),
        pageAlive(pageAlive),
        fields(page.payoutFields()) {}
  std::unique_ptr<StateBase> createState() const override;
  // To be used only after pageAlive.alive() has returned true.
  PartnerProgramScreenState& page;
  LifetimeToken pageAlive;
  std::shared_ptr<PartnerProgramScreenState::PayoutFields> fields;
};

class WithdrawDialogState : public State<WithdrawDialog> {
 public:
  WidgetRef build(BuildContext& context) override {
    const AppLocalizations& l10n = AppLocalizations::of(context);
    const ThemeData& theme = Theme::of(context);
    // Watching the provider rebuilds the dialog when a request starts or ends, which switches the
    // submit button off and on.
    const bool busy = context.watch<AuthProvider>().isLoading();
    // Has to come before the first use of the page reference on the next line.
    if (!widget().pageAlive.alive()) return SizedBox::shrink();
    PartnerProgramScreenState& page = widget().page;
    TextStyle note = theme.textTheme.bodySmall;
    note.color = theme.colorScheme.onSurfaceVariant;
    const bool canSubmit = !busy && !submitting_ && !page.moneyActionRunning();
    LifetimeToken pageAlive = widget().pageAlive;
    // The token is asked again when a choice is made, because the page may have gone since this
    // build.
    std::function<void(std::optional<std::string>)> choose = [&page, pageAlive](std::optional<std::string> method) {
      if (pageAlive.alive()) page.setPayoutMethod(std::move(method));
    };
    BuildContext* dialog = &context;
    std::function<void()> submit;
    // An empty submit leaves the button without an action while the account is loading, this
    // dialog has already submitted, or the page is running another money action.
    if (canSubmit) {
      submit = [this, dialog] {
        // A second tap can arrive before the rebuild that removes the action; the flag set by the
        // first tap stops it here.
        if (submitting_ || !widget().pageAlive.alive()) return;
        // The flag stays set for the rest of this state's life. submitWithdraw closes the dialog
        // once the request is answered, and the next opening creates a new state with the flag
        // false.
        setState([this] { submitting_ = true; });
        // The request runs on the page, so cancelling the dialog does not stop it. The dialog's
        // own token goes along to tell whether its context can still be used at the end.
        unawaited(widget().page.submitWithdraw(lifetime(), dialog));
      };
    }
    // At most 420 wide, with no limit on the height.
    return ConstrainedBox(
        BoxConstraints{0, 420, 0, kInfinity},
        AlertDialog(
            {.title = Text(l10n.tr("partner.withdrawTitle")),
             .content = Column(
                 {DropdownButtonFormField<std::string>(
                      {.value = page.payoutMethod(),
                       .items = {{"sbp", Text(l10n.tr("partner.withdrawMethodSbp"))},
                                 {"card", Text(l10n.tr("partner.withdrawMethodCard"))}},
                       .onChanged = choose,
                       .labelText = l10n.tr("partner.withdrawMethod"),
                       .key = Key("partner-withdraw-method")}),
                  TextField({.controller = &widget().fields->details,
                             .decoration = {.labelText = l10n.tr("partner.withdrawDetails")},
                             .key = Key("partner-withdraw-details")}),
                  TextField({.controller = &widget().fields->bank,
                             .decoration = {.labelText = l10n.tr("partner.withdrawBank")},
                             .key = Key("partner-withdraw-bank")}),
                  Text(l10n.tr("partner.withdrawNote"), {.style = note})},
                 {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .spacing = 12}),
             .actions = {TextButton({.onPressed = [dialog] { Navigator::of(*dialog).pop(); },
                                     .child = Text(l10n.tr("general.cancel")),
                                     .key = Key("partner-withdraw-cancel")}),
                         FilledButton({.onPressed = submit,
                                       .child = Text(l10n.tr("partner.withdrawSubmit")),
                                       .key = Key("partner-withdraw-submit")})}}));
  }

 private:
  bool submitting_ = false;
};

std::unique_ptr<StateBase> WithdrawDialog::createState() const { return std::make_unique<WithdrawDialogState>(); }

}  // namespace

std::unique_ptr<StateBase> PartnerProgramScreen::createState() const {
  return std::make_unique<PartnerProgramScreenState>();
}

WidgetRef PartnerProgramScreenState::build(BuildContext& context) {
  AuthProvider& auth = context.watch<AuthProvider>();
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const PartnerProgram& partner = partnerOf(auth);
  const bool busy = auth.isLoading();
  AuthProvider* account = &auth;
  // Copied out of the programme, so the callback asks about the number of days that was on screen
  // when it was pressed.
  const int64_t days = partner.canBuyDays;
  std::function<void()> spendAction, withdrawAction;
  // Spending needs at least one whole day, a payout any amount above zero. With 40 rubles
  // available and canBuyDays at 0, only the payout button works.
  if (!busy && !moneyActionRunning_ && days >= 1) spendAction = [this, days] { unawaited(spend(days)); };
  if (!busy && !moneyActionRunning_ && amountValue(partner.availableRub) > 0) {
    withdrawAction = [this] { unawaited(openWithdraw()); };
  }
  Widgets body{linkCard(context), statsCard(context),
               Padding(EdgeInsets{0, 6, 0, 0},
                       Row({Expanded(FilledTonalButton({.onPressed = spendAction,
                                                        .child = iconLabel(Icons::add, l10n.tr("partner.spend")),
                                                        .padding = EdgeInsets::symmetric(12, 12),
                                                        .key = Key("partner-spend")})),
                            Expanded(FilledButton({.onPressed = withdrawAction,
                                                   .child = iconLabel(Icons::wallet, l10n.tr("partner.withdraw")),
                                                   .padding = EdgeInsets::symmetric(12, 12),
                                                   .key = Key("partner-withdraw")}))},
                           {.spacing = 12}))};
  return Scaffold(
      {.appBar = AppBar({.title = Text(l10n.tr("partner.title")),
                         .actions = {IconButton({.icon = Icons::refresh,
                                                 .onPressed = busy ? std::function<void()>{}
                                                                   : std::function<void()>([account] {
                                                                       unawaited(account->refreshSession());
                                                                     }),
                                                 .tooltip = l10n.tr("general.refresh"),
                                                 .key = Key("partner-refresh")})}}),
       .body = ListView(body, {.padding = EdgeInsets::all(16), .key = Key("partner-list")})});
}

// Runs inside build, which already watches the provider, so a plain read is enough here: a change
// to the account rebuilds the page and this card with it.
WidgetRef PartnerProgramScreenState::linkCard(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  const std::string web = webAddressOf(context);
  const std::string link = referralLinkOf(context.read<AuthProvider>().user(), web);
  TextStyle small = theme.textTheme.bodySmall;
  std::function<void()> copy;
  // Without a link the copy button has no action, and the box below shows the bare web address in
  // its place.
  if (!link.empty()) copy = [this] { unawaited(copyReferralLink()); };
  return partnerCard(
      {heading(context, l10n.tr("partner.linkTitle")),
       Container({.padding = EdgeInsets::all(12),
                  .decoration = BoxDecoration{.color = theme.colorScheme.surfaceVariant.withOpacity(0.6),
                                              .borderRadius = BorderRadius::circular(12)},
                  .child = Text(link.empty() ? web : link, {.style = small, .key = Key("partner-link")})}),
       FilledButton({.onPressed = copy,
                     .child = iconLabel(Icons::copy, l10n.tr("partner.linkCopy")),
                     .key = Key("partner-copy-link")})},
      Key("partner-link-card"));
}

// The amounts are shown as the account reports them; nothing is added up here, and the days that
// can be bought are not worked out from the available sum.
WidgetRef PartnerProgramScreenState::statsCard(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  const PartnerProgram& partner = partnerOf(context.read<AuthProvider>());
  TextStyle muted = theme.textTheme.bodySmall;
  muted.color = theme.colorScheme.onSurfaceVariant;
  return partnerCard(
      {heading(context, l10n.tr("partner.statsTitle")),
       Column({statRow(context, l10n.tr("partner.invited"), std::to_string(partner.invitedUsers), std::nullopt,
                       Key("partner-invited")),
               statRow(context, l10n.tr("partner.active"), std::to_string(partner.activeReferrals), std::nullopt,
                       Key("partner-active")),
               Divider(17),
               statRow(context, l10n.tr("partner.available"), formatRubles(l10n, partner.availableRub),
                       AppTheme::tertiaryText(theme), Key("partner-available")),
               statRow(context, l10n.tr("partner.hold"), formatRubles(l10n, partner.holdRub), std::nullopt,
                       Key("partner-hold")),
               statRow(context, l10n.tr("partner.withdrawRequested"), formatRubles(l10n, partner.withdrawRequestedRub),
                       std::nullopt, Key("partner-withdraw-requested")),
               statRow(context, l10n.tr("partner.withdrawn"), formatRubles(l10n, partner.withdrawnRub), std::nullopt,
                       Key("partner-withdrawn")),
               statRow(context, l10n.tr("partner.spent"), formatRubles(l10n, partner.spentRub), std::nullopt,
                       Key("partner-spent"))},
              {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min}),
       Text(l10n.tr("partner.canBuyDays", {{"days", std::to_string(partner.canBuyDays)}}),
            {.style = muted, .key = Key("partner-can-buy-days")})},
      Key("partner-stats-card"));
}

Future<void> PartnerProgramScreenState::copyReferralLink() {
  // The link is worked out again at the press instead of being taken from the card, so it fits the
  // account as it is now. The empty case is therefore tested again too.
  const std::string link = referralLinkOf(context().read<AuthProvider>().user(), webAddressOf(context()));
  if (link.empty()) co_return;
  co_await whileMounted(context().read<AppServices>().platform().clipboard->setText(link));
  // Shown only after the clipboard call has finished, so the message does not run ahead of the
  // copy.
  showMessage("partner.linkCopied");
}

// Goes through setState because build reads the flag: both money buttons lose their actions while
// it is true and get them back afterwards.
void PartnerProgramScreenState::setMoneyActionRunning(bool running) {
  setState([&] { moneyActionRunning_ = running; });
}

Future<void> PartnerProgramScreenState::spend(int64_t days) {
  if (moneyActionRunning_) co_return;
  // Taken before the question is shown, not just before the request, so no second dialog or payout
  // can start while the user is deciding.
  setMoneyActionRunning(true);
  const AppLocalizations& l10n = AppLocalizations::of(context());
  const std::string title = l10n.tr("partner.spend");
  const std::string text = l10n.tr("partner.spendConfirm", {{"days", std::to_string(days)}});
  const std::string cancel = l10n.tr("general.cancel");
  // The builder holds its own copies of the texts, so it needs neither the page nor the
  // localizations when it runs. It closes the dialog through the dialog's own context and passes
  // the answer to pop.
  std::function<WidgetRef(BuildContext&)> confirm = [title, text, cancel](BuildContext& inner) -> WidgetRef {
    BuildContext* dialog = &inner;
    return ConstrainedBox(
        BoxConstraints{0, 420, 0, kInfinity},
        AlertDialog({.title = Text(title),
                     .content = Text(text),
                     .actions = {TextButton({.onPressed = [dialog] { Navigator::of(*dialog).pop(false); },
                                             .child = Text(cancel),
                                             .key = Key("partner-spend-cancel")}),
                                 FilledButton({.onPressed = [dialog] { Navigator::of(*dialog).pop(true); },
                                               .child = Text(title),
                                               .key = Key("partner-spend-confirm")})},
                     .key = Key("partner-spend-dialog")}));
  };
  auto answered = showDialog<bool>(context(), confirm);
  const std::optional<bool> yes = co_await whileMounted(answered);
  // There are three outcomes: true, false from the cancel button, and no value when the dialog
  // closes without an answer. An empty optional does not equal true, so only the confirm button
  // leads to the request.
  if (yes == true) {
    // The number of days served only the question; the call itself passes no amount.
    const bool spent = co_await whileMounted(context().read<AuthProvider>().spendPartnerBalance());
    showMessage(spent ? "partner.spendSuccess" : "partner.actionFailed");
  }
  // Reached after a refusal as well as after a request; without it both money buttons would stay
  // off.
  setMoneyActionRunning(false);
}

// Does not take moneyActionRunning_, unlike spend: the dialog offers no submit while the flag is
// set, and submitWithdraw would return at its first test. The flag is taken when the form is sent.
Future<void> PartnerProgramScreenState::openWithdraw() {
  PartnerProgramScreenState* page = this;
  LifetimeToken alive = lifetime();
  std::function<WidgetRef(BuildContext&)> dialog = [page, alive](BuildContext&) -> WidgetRef {
    return WithdrawDialog(*page, alive);
  };
  auto closed = showDialog(context(), dialog);
  co_await whileMounted(closed);
}

Future<void> PartnerProgramScreenState::submitWithdraw(LifetimeToken dialogAlive, BuildContext* dialog) {
  if (moneyActionRunning_) co_return;
  setMoneyActionRunning(true);
  // The texts are read before the wait, so typing in the still open dialog does not change a
  // request on its way.
  const std::string details = trimUnicode(payoutFields_->details.text());
  std::string bank = trimUnicode(payoutFields_->bank.text());
  // The bank is optional: a field of spaces is trimmed to nothing and sent as no value, not as an
  // empty string. The details have no such case and go out trimmed, even when empty.
  const std::optional<std::string> bankOrNone = bank.empty() ? std::nullopt : std::optional<std::string>(bank);
  const bool sent = co_await whileMounted(
      context().read<AuthProvider>().requestPartnerWithdraw(payoutMethod_, details, bankOrNone));
  // If the user cancelled during the request, the context pointer is no longer valid and there is
  // nothing left to close. An open dialog closes after a failure too; the typed texts live in
  // payoutFields_, so the next opening shows them again.
  if (dialogAlive.alive()) Navigator::of(*dialog).pop();
  showMessage(sent ? "partner.withdrawSuccess" : "partner.actionFailed");
  setMoneyActionRunning(false);
}

// Takes a localization key, not finished text. The callers come here after a wait, so the page may
// have left the tree; the message is then dropped, since context() is needed to show it.
void PartnerProgramScreenState::showMessage(const std::string& key) {
  if (!mounted()) return;
  ScaffoldMessenger::of(context()).showSnackBar(
      {.content = Text(AppLocalizations::of(context()).tr(key)), .key = Key("partner-message")});
}

}  // namespace app
