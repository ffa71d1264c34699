/*
 * Shows a form for a link and an optional name, and adds the link as a subscription. Submitting
 * runs addConfigAsSubscription(), which validates the form, trims the address, picks a name with
 * configNameFor(), logs the scheme and waits for XrayProvider. Success shows a message and closes
 * the page; failure keeps the page and fills error_ and failedText_, which the listener set in
 * initState() uses to remove the error after an edit. adding_ is true while an attempt runs and
 * keeps a second one from starting.
 */
#include "lib/ui/screens/add_config_screen.h"

#include <optional>

#include "lib/engine/xray_provider.h"
#include "lib/subscriptions/subscription_download.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/subscription_failure_text.h"
#include "lib/ui/theme/app_theme.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/text.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/text_field.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/scroll.h"

namespace app {
namespace {

using namespace toolkit;

constexpr char kManualConfig[] = "Manual Config";
constexpr char kManualSubscription[] = "Manual Subscription";

// A URL scheme starts with a letter; digits, '+', '-' and '.' may only follow. The explicit ASCII
// ranges keep the test independent of the C locale.
bool isSchemeCharacter(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

class AddConfigScreenState : public State<AddConfigScreen> {
 public:
  void initState() override {
    // The error speaks of the text that failed: another text takes it away.
    configController_.addListener([this] {
      // The raw texts are compared, so even an added space clears the error. Typing the failed
      // text again does not bring it back.
      if (!error_.empty() && configController_.text() != failedText_) setState([this] { error_.clear(); });
    });
  }

  WidgetRef build(BuildContext& context) override {
    const AppLocalizations& l = AppLocalizations::of(context);
    const ThemeData& theme = Theme::of(context);
    TextStyle small = theme.textTheme.bodySmall;
    small.color = AppTheme::mutedText(theme);
    // Fetched here and captured by copy, because the validator runs after build() has returned.
    const std::string emptyMessage = l.tr("addConfig.validation");

    Widgets column{
        Text(l.tr("addConfig.instructions"), {.style = theme.textTheme.bodyLarge}),
        SizedBox::height(6),
        Text(l.tr("addConfig.supported"), {.style = small}),
        SizedBox::height(16),
        TextFormField({.controller = &nameController_,
                       .decoration = {.labelText = l.tr("addConfig.NameLabel")},
                       .key = Key("add-config-name")}),
        SizedBox::height(16),
        TextFormField({.controller = &configController_,
                       .decoration = {.hintText = l.tr("addConfig.hint"),
                                      .suffix = IconButton({.icon = Icons::paste,
                                                            .onPressed = [this] { unawaited(pasteFromClipboard()); },
                                                            .tooltip = l.tr("addConfig.tooltipPaste")})},
                       .maxLines = 5,
                       .keyboardType = TextInputType::multiline,
                       .validator = [emptyMessage](const std::string& text) -> std::optional<std::string> {
                         // Trims the same way as addConfigAsSubscription(), so a text that passes
                         // here cannot become an empty address there.
                         if (trimUnicode(text).empty()) return emptyMessage;
                         return std::nullopt;
                       },
                       .key = Key("add-config-link")}),
    };
    if (!error_.empty()) {
      TextStyle red = theme.textTheme.bodyMedium;
      red.color = theme.colorScheme.error;
      column.push_back(SizedBox::height(12));
      column.push_back(Text(error_, {.style = red, .key = Key("add-config-error")}));
    }
    column.push_back(SizedBox::height(24));
    // Stays empty while an attempt runs, which leaves the button without a handler.
    std::function<void()> submit;
    if (!adding_) submit = [this] { unawaited(addConfigAsSubscription()); };
    column.push_back(FilledButton({.onPressed = submit,
                                   .child = Center(Text(l.tr("addConfig.submit"))),
                                   .padding = EdgeInsets::symmetric(24, 14),
                                   .key = Key("add-config-submit")}));

    return Scaffold({.appBar = AppBar({.title = Text(l.tr("addConfig.title"))}),
                     .body = SingleChildScrollView(
                         Form(Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch}), formKey_),
                         {.padding = EdgeInsets::all(16)})});
  }

 private:
  Future<void> pasteFromClipboard() {
    std::shared_ptr<platform::Clipboard> clipboard = context().read<AppServices>().platform().clipboard;
    std::optional<std::string> text = co_await whileMounted(clipboard->getText());
    // Replaces the whole field rather than inserting at the cursor; a clipboard without text
    // leaves the field as it is.
    if (text) configController_.setText(*text);
  }

  Future<void> addConfigAsSubscription() {
    // A second call can arrive before the rebuild has taken the handler off the button.
    if (adding_) co_return;
    auto* form = formKey_.currentState<FormState>();
    // Leaves before adding_ is set, so after a validation message the button can be pressed again.
    if (form == nullptr || !form->validate()) co_return;
    setState([this] {
      error_.clear();
      adding_ = true;
    });
    // Declared outside the try so that a refused link and an exception both reach the one
    // setState() at the end.
    std::optional<std::string> failure;
    try {
      const std::string address = trimUnicode(configController_.text());
      const std::string name = configNameFor(address, nameController_.text());
      appLog(addConfigLogLine(address));
      const EngineOutcome outcome =
          co_await whileMounted(context().read<XrayProvider>().addSubscriptionWithName(address, name));
      if (outcome.ok) {
        ScaffoldMessenger::of(context()).showSnackBar(
            {.content = Text(AppLocalizations::of(context()).tr("addConfig.subscriptionAdded")), .kind = SnackBarKind::done});
        NavigatorState& navigator = Navigator::of(context());
        // Pops only when another page lies beneath and this one is still on top. The user may have
        // opened or closed pages during the wait, and a plain pop could then remove a different
        // page.
        if (navigator.depth() > 1 && &navigator.top() == Route::of(context()).get()) navigator.pop();
        co_return;
      }
      // Nothing was stored: the screen stays with the text in place and says why, so the
      // subscription list has nothing to report about it.
      XrayProvider& xray = context().read<XrayProvider>();
      // Clears the provider's error only if it is the one from this attempt; a different error set
      // in the meantime stays for the subscription list.
      if (xray.error() == outcome.error) xray.clearError();
      failure = subscriptionFailureText(AppLocalizations::of(context()), outcome.failure);
    } catch (...) {
      // The details go to the log, while the user sees the text for an unknown failure.
      appLog("Adding the configuration failed: " + describeError(std::current_exception()));
      failure = subscriptionFailureText(AppLocalizations::of(context()), {SubscriptionFailureKind::unknown});
    }
    if (!mounted()) co_return;
    // The message appears and the button comes back in the same rebuild.
    setState([this, &failure] {
      error_ = failure.value_or(std::string());
      failedText_ = configController_.text();
      adding_ = false;
    });
  }

  GlobalKey formKey_{"add-config-form"};
  TextEditingController nameController_;
  TextEditingController configController_;
  std::string error_;
  std::string failedText_;
  bool adding_ = false;
};

}  // namespace

// The fallback name depends on the kind of address: a share link is a single configuration,
// anything else is treated as a subscription.
std::string defaultConfigName(std::string_view address) {
  return subscription_download::isShareLink(address) ? kManualConfig : kManualSubscription;
}

// A name of spaces counts as none: "  " with a share link gives "Manual Config", while " Home "
// gives "Home".
std::string configNameFor(std::string_view address, std::string_view name) {
  std::string trimmed = trimUnicode(name);
  return trimmed.empty() ? defaultConfigName(address) : trimmed;
}

std::string addConfigLogLine(std::string_view address) {
  std::string scheme;
  const size_t end = address.find("://");
  if (end != std::string_view::npos && end > 0) {
    scheme = std::string(address.substr(0, end));
    // Only a scheme is logged: text before "://" that is not one may be part of a secret.
    for (size_t i = 0; i < scheme.size(); ++i) {
      if (!isSchemeCharacter(scheme[i], i == 0)) {
        scheme.clear();
        break;
      }
    }
  }
  return "Adding config as subscription: " + scheme;
}

std::unique_ptr<StateBase> AddConfigScreen::createState() const { return std::make_unique<AddConfigScreenState>(); }

}  // namespace app
