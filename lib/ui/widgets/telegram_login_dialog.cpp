/*
 * Runs a two-step sign-in inside one dialog: step 0 takes the id and requests a code, step 1 adds
 * the code field and verifies. The button handlers start coroutines that await the AuthProvider,
 * and the outcome reaches the screen through setState on the step, error and info fields, from
 * which build picks the fields and the main button's action. Failures arrive as exceptions and are
 * turned into a failure code, then into a string table key.
 */
#include "lib/ui/widgets/telegram_login_dialog.h"

#include <optional>

#include "lib/account/auth_provider.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/utils/text.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/text_field.h"
#include "toolkit/material/theme.h"

namespace app {

using namespace toolkit;

// Searches the table in order and falls through to a general key, so the caller gets a usable key
// for any input: "not_linked" gives "tgLogin.error.notLinked", an unlisted code gives
// "tgLogin.error.unknown".
std::string telegramErrorKey(const std::string& code) {
  static const std::pair<const char*, const char*> kKeys[] = {
      {"telegram_user_id_required", "tgLogin.error.idRequired"},
      {"not_linked", "tgLogin.error.notLinked"},
      {"send_failed", "tgLogin.error.sendFailed"},
      {"code_required", "tgLogin.error.codeRequired"},
      {"code_not_requested", "tgLogin.error.codeNotRequested"},
      {"code_expired", "tgLogin.error.codeExpired"},
      {"invalid_code", "tgLogin.error.invalidCode"},
      {"too_many_attempts", "tgLogin.error.tooManyAttempts"},
  };
  for (const auto& [known, key] : kKeys) {
    if (code == known) return key;
  }
  return "tgLogin.error.unknown";
}

namespace {

const EdgeInsets kActionPadding = EdgeInsets::symmetric(12, 10);

// A label on one line, drawn smaller when the button is too narrow for it.
WidgetRef oneLineLabel(std::string text) { return FittedBox(Text(std::move(text), {.maxLines = 1}), BoxFit::scaleDown); }

// Rethrows the stored exception to sort it by type. Anything but an AuthException takes the code
// "unknown", which the table does not list and which therefore ends at the fallback key. The
// pointer must not be null, as rethrowing a null one is undefined.
std::string failureKey(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const AuthException& e) {
    return telegramErrorKey(e.code());
  } catch (...) {
    return telegramErrorKey("unknown");
  }
}

class TelegramLoginDialog : public StatefulWidget {
 public:
  explicit TelegramLoginDialog(AuthProvider& auth) : StatefulWidget(Key("telegram-login-dialog")), auth(auth) {}
  std::unique_ptr<StateBase> createState() const override;
  // Held by reference and not owned: the provider must outlive the dialog.
  AuthProvider& auth;
};

class TelegramLoginDialogState : public State<TelegramLoginDialog> {
 public:
  WidgetRef build(BuildContext& context) override {
    const AppLocalizations& l10n = AppLocalizations::of(context);
    const ThemeData& theme = Theme::of(context);
    // Loading comes from the provider and is not kept in this state, so the fields and buttons
    // below are disabled while it is set, whoever started the work.
    const bool loading = context.watch<AuthProvider>().isLoading();

    Widgets content;
    // The id can be edited only in step 0. Nothing sets step_ back to 0, so after a successful
    // request the id stays locked until the dialog is opened anew.
    content.push_back(TextField({.controller = &id_,
                                 .decoration = {.labelText = l10n.tr("tgLogin.idLabel"),
                                                .hintText = l10n.tr("tgLogin.idHint")},
                                 .keyboardType = TextInputType::number,
                                 .enabled = step_ == 0 && !loading,
                                 .key = Key("telegram-id")}));
    if (step_ == 1) {
      content.push_back(TextField({.controller = &code_,
                                   .decoration = {.labelText = l10n.tr("tgLogin.codeLabel"),
                                                  .hintText = l10n.tr("tgLogin.codeHint")},
                                   .keyboardType = TextInputType::number,
                                   .enabled = !loading,
                                   .onSubmitted = [this](const std::string&) { verify(); },
                                   .key = Key("telegram-code")}));
      // Resending runs the same request as the main button of step 0 and leaves the dialog in step
      // 1, whether it succeeds or fails.
      content.push_back(Align(Alignment::centerLeft(),
                              TextButton({.onPressed = enabledUnless(loading, [this] { requestCode(); }),
                                          .child = Text(l10n.tr("tgLogin.sendCode")),
                                          .padding = EdgeInsets::symmetric(12, 8),
                                          .key = Key("telegram-resend")})));
    }
    // showError clears the info text and a successful request clears the error, so at most one of
    // these two texts is on the screen.
    if (error_) {
      TextStyle style = theme.textTheme.bodyMedium;
      style.color = theme.colorScheme.error;
      content.push_back(Align(Alignment::centerLeft(), Text(*error_, {.style = style, .key = Key("telegram-error")})));
    }
    if (info_) {
      content.push_back(
          Align(Alignment::centerLeft(), Text(*info_, {.style = theme.textTheme.bodySmall, .key = Key("telegram-info")})));
    }
    // The press comes after build has returned, so the handler keeps a pointer to the context
    // instead of capturing the local reference variable by reference.
    BuildContext* dialog = &context;
    // The main button reads step_ when it is pressed, while its label is chosen here; changing
    // step_ inside setState keeps the two in agreement.
    content.push_back(Row(
        {Expanded(OutlinedButton({.onPressed = enabledUnless(loading, [dialog] { Navigator::of(*dialog).pop(); }),
                                  .child = oneLineLabel(l10n.tr("general.cancel")),
                                  .padding = kActionPadding,
                                  .key = Key("telegram-cancel")})),
         Expanded(FilledButton({.onPressed = enabledUnless(loading, [this] { step_ == 0 ? requestCode() : verify(); }),
                                .child = oneLineLabel(l10n.tr(step_ == 0 ? "tgLogin.sendCode" : "tgLogin.verify")),
                                .padding = kActionPadding,
                                .key = Key("telegram-main")}))},
        {.spacing = 12}));
    return ConstrainedBox(
        BoxConstraints{0, 420, 0, kInfinity},
        AlertDialog({.title = Text(l10n.tr("tgLogin.title")),
                     .content = Column(content, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .spacing = 12})}));
  }

 private:
  // An empty handler is how a toolkit button is told that it is disabled, so no separate enabled
  // flag is passed.
  static std::function<void()> enabledUnless(bool disabled, std::function<void()> action) {
    return disabled ? std::function<void()>{} : std::move(action);
  }

  // Leaves step_ alone, so a rejected code keeps the code field open for another try.
  void showError(const std::string& key) {
    setState([&] {
      error_ = AppLocalizations::of(context()).tr(key);
      info_.reset();
    });
  }

  void requestCode() { unawaited(runRequestCode()); }
  void verify() { unawaited(runVerify()); }

  Future<void> runRequestCode() {
    // Trimmed before the check, so an id of nothing but spaces counts as empty and is refused
    // without asking the provider.
    const std::string id = trimUnicode(id_.text());
    if (id.empty()) {
      showError("tgLogin.error.idRequired");
      co_return;
    }
    Json answer;
    std::exception_ptr failure;
    try {
      answer = co_await whileMounted(widget().auth.requestTelegramLoginCode(id));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      showError(failureKey(failure));
      co_return;
    }
    const AppLocalizations& l10n = AppLocalizations::of(context());
    const Json* sent = presentField(answer, "sent");
    const Json* cooldown = presentField(answer, "cooldown_seconds");
    // A cooldown counts only when "sent" is not true and the seconds are an integer. With sent
    // false and cooldown_seconds 30 the text names 30 seconds; with sent true, or without usable
    // seconds, the ordinary "sent" text appears.
    const bool cooling = !(sent != nullptr && sent->is_boolean() && sent->get<bool>()) && cooldown != nullptr &&
                         cooldown->is_number_integer();
    // Both outcomes open step 1, so a cooldown answer also lets the user type a code. The cooldown
    // pointer refers into answer, which must still be alive here.
    setState([&] {
      error_.reset();
      step_ = 1;
      info_ = cooling ? l10n.tr("tgLogin.cooldown", {{"seconds", std::to_string(cooldown->get<int64_t>())}})
                      : l10n.tr("tgLogin.sent");
    });
  }

  Future<void> runVerify() {
    const std::string id = trimUnicode(id_.text());
    const std::string code = trimUnicode(code_.text());
    // Only the code is checked: verifying is offered in step 1 alone, which is reached through a
    // request that had a non-empty id.
    if (code.empty()) {
      showError("tgLogin.error.codeRequired");
      co_return;
    }
    std::exception_ptr failure;
    try {
      co_await whileMounted(widget().auth.signInWithTelegram(id, code));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      showError(failureKey(failure));
      co_return;
    }
    // Reached only when the sign-in succeeded; after a failure the dialog stays open with its
    // error.
    Navigator::of(context()).pop();
  }

  // The text fields receive pointers to these controllers, so the typed text belongs to the state
  // and survives rebuilds.
  TextEditingController id_;
  TextEditingController code_;
  // 0 until a code request succeeds, then 1 for the rest of the dialog's life.
  int step_ = 0;
  std::optional<std::string> error_;
  std::optional<std::string> info_;
};

std::unique_ptr<StateBase> TelegramLoginDialog::createState() const {
  return std::make_unique<TelegramLoginDialogState>();
}

}  // namespace

Future<void> showTelegramLoginDialog(BuildContext& context) {
  // Read once instead of watched, because this function builds nothing; the dialog's own build
  // does the watching.
  AuthProvider& auth = context.read<AuthProvider>();
  auto builder = [&auth](BuildContext&) -> WidgetRef { return TelegramLoginDialog(auth); };
  co_await showDialog(context, builder);
}

}  // namespace app
