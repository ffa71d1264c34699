// The home tab's start-up steps: the language prompt of a first start with the first-run choice
// after it, and the update check with its banner.
#include "lib/account/auth_provider.h"
#include "lib/engine/xray_provider.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/providers/locale_provider.h"
#include "lib/ui/screens/home_screen.h"
#include "lib/ui/widgets/language_selection_dialog.h"
#include "lib/ui/widgets/update_dialog.h"
#include "lib/updater/app_update_service.h"
#include "lib/updater/update_version.h"
#include "lib/utils/app_log.h"
#include "lib/utils/external_link.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/text.h"
#include "platform/package_info.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"

namespace app {

using namespace toolkit;

namespace {

// Each start-up step is a coroutine on the screen's state that checks a member flag first, so it
// acts at most once per state object. The language prompt leads into the first-run choice only
// after a language was picked, and unreadable settings stop that chain before anything is asked.
// The update check runs separately: it compares the fetched version with the running one, and the
// banner's button then opens a page or the install dialog. Most waits go through whileMounted,
// because the screen can be gone before a dialog, a store or the network answers.
enum class FirstRunAnswer { universalClient, subscriber };

// Builds the dialog whose two buttons close it with a FirstRunAnswer, the same type
// maybeShowFirstRunChoice names in showDialog. The context is the dialog's own, so the pop goes to
// the navigator that holds it.
WidgetRef firstRunDialog(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  TextStyle description = theme.textTheme.bodyMedium;
  description.color = theme.colorScheme.onSurfaceVariant;
  auto answer = [&context](FirstRunAnswer choice) { Navigator::of(context).pop(choice); };
  TextOptions buttonText{.maxLines = 3, .overflow = TextOverflow::ellipsis, .textAlign = TextAlign::center};
  return ConstrainedBox(
      BoxConstraints{0, 400, 0, kInfinity},
      AlertDialog({.title = Text(l10n.tr("onboarding.title")),
                   .content = Column({Text(l10n.tr("onboarding.description"),
                                           {.style = description, .textAlign = TextAlign::center}),
                                      SizedBox::height(8),
                                      OutlinedButton({.onPressed = [answer] { answer(FirstRunAnswer::universalClient); },
                                                      .child = Text(l10n.tr("onboarding.useAsClient"), buttonText),
                                                      .key = Key("onboarding-client")}),
                                      FilledButton({.onPressed = [answer] { answer(FirstRunAnswer::subscriber); },
                                                    .child = Text(l10n.tr("onboarding.useSubscription"), buttonText),
                                                    .key = Key("onboarding-subscriber")})},
                                     {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .spacing = 10}),
                   .key = Key("onboarding-dialog")}));
}

}  // namespace

// Trimming matters to checkForAppUpdate, which takes an empty string as an unknown version: one
// made only of white space counts as unknown too.
std::string currentAppVersion() { return trimUnicode(platform::PackageInfo::current().version); }

// The whole code must match exactly. "iw" meets the second pair and gives "he", "en" meets none
// and comes back as it is, and so would "iw-IL", so callers pass the bare language code without a
// region.
std::string canonicalLanguageCode(const std::string& code) {
  static const std::vector<std::pair<std::string, std::string>> replaced{
      {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}};
  for (const auto& [old, current] : replaced) {
    if (code == old) return current;
  }
  return code;
}

// A missing store counts as readable. The answer stays true on later calls, though the message is
// not repeated, so the caller keeps holding back its prompt.
bool HomeScreenState::toldUnreadableSettings() {
  std::shared_ptr<platform::PreferenceStore> store = context().read<AppServices>().preferenceStore();
  if (!store || !store->unreadable()) return false;
  if (unreadableSettingsTold_) return true;
  unreadableSettingsTold_ = true;
  appLog("Told the user that the settings could not be read");
  if (ScaffoldMessengerState* messages = ScaffoldMessenger::maybeOf(context())) {
    messages->showSnackBar({.content = Text(AppLocalizations::of(context()).tr("settings.unreadable")),
                            .kind = SnackBarKind::failure,
                            .duration = kUnreadableSettingsMessage,
                            .key = Key("settings-unreadable")});
  }
  return true;
}

Future<void> HomeScreenState::maybePromptLanguage() {
  if (!mounted() || languagePromptShown_) co_return;
  // Settings that could not be read are not a first start: nothing is asked (an answer could
  // not be kept), the user is told instead.
  if (toldUnreadableSettings()) co_return;
  LocaleProvider& locale = context().read<LocaleProvider>();
  // Leaving here does not set the flag, so a call made before the locale was loaded can be
  // repeated later and still prompt.
  if (!locale.isLoaded() || locale.hasUserChoice()) co_return;
  // Set before the dialog is awaited, so a second call during the wait does not open another one.
  languagePromptShown_ = true;
  LanguageDialogOptions options{.barrierDismissible = false,
                                .initialLocale = locale.locale(),
                                .showAutoDetectedLabel = true};
  const std::optional<Locale> chosen = co_await whileMounted(showLanguageSelectionDialog(context(), options));
  if (!chosen) co_return;
  co_await whileMounted(context().read<LocaleProvider>().setLocale(*chosen));
  // The language is applied through the provider first. The backend hears of it only when there is
  // a session, and gets the canonical code: a choice of "iw" is sent as "he".
  AuthProvider& auth = context().read<AuthProvider>();
  if (auth.hasBackendSession()) {
    co_await whileMounted(auth.pushLanguageToBackend(canonicalLanguageCode(chosen->languageCode)));
  }
  co_await whileMounted(maybeShowFirstRunChoice());
}

// Asks once how the application will be used and remembers that it was answered, not which answer
// was given. Only the subscriber answer leads on, to the profile page; the other leaves the user
// on this tab.
Future<void> HomeScreenState::maybeShowFirstRunChoice() {
  if (!mounted() || firstRunChoiceShown_) co_return;
  std::shared_ptr<SharedPreferences> preferences = context().read<AppServices>().preferences;
  std::shared_ptr<platform::PreferenceStore> store = co_await whileMounted(preferences->getInstance());
  const std::optional<bool> done = co_await whileMounted(store->getBool(kOnboardingChoiceDoneKey));
  // The flag is tested again because two calls can both pass the first test and then wait for the
  // store; the first to get here sets it and the other stops. A key never stored counts as not
  // done.
  if (done.value_or(false) || firstRunChoiceShown_) co_return;
  firstRunChoiceShown_ = true;
  std::function<WidgetRef(BuildContext&)> builder = firstRunDialog;
  DialogOptions modal{.barrierDismissible = false};
  const std::optional<FirstRunAnswer> answer = co_await whileMounted(showDialog<FirstRunAnswer>(context(), builder, modal));
  // Without an answer nothing is stored, so a later screen state asks again.
  if (!answer) co_return;
  // The answer is kept even when the screen has gone meanwhile.
  Future<void> stored = store->setBool(kOnboardingChoiceDoneKey, true);
  co_await whileMounted(stored);
  if (*answer == FirstRunAnswer::subscriber) openProfile();
}

Future<void> HomeScreenState::checkForAppUpdate() {
  if (!mounted() || updateCheckDone_) co_return;
  // Set before the fetch, so calls that overlap do not fetch twice. A fetch that yields nothing is
  // not tried again by this state.
  updateCheckDone_ = true;
  std::shared_ptr<AppUpdateService> checker = context().read<AppServices>().updateCheck;
  const std::optional<AppUpdateInfo> latest = co_await whileMounted(checker->fetchLatest());
  if (!latest) co_return;
  const std::string running = currentAppVersion();
  // Only a positive comparison, the fetched version being the newer one, goes on to the banner;
  // equal versions end here. An unknown running version cannot be compared, so no update is
  // offered.
  if (running.empty() || compareVersions(latest->version, running) <= 0) co_return;
  showUpdateBanner(*latest);
}

void HomeScreenState::showUpdateBanner(const AppUpdateInfo& info) {
  ScaffoldMessengerState* messages = ScaffoldMessenger::maybeOf(context());
  if (messages == nullptr) return;
  // The banner belongs to the messenger and can outlast this state. The token is copied into the
  // button's handler, which must ask it before mounted(), since that call already uses this
  // object.
  auto alive = lifetime();
  // Texts and colours come from where the banner is drawn, so it follows a change of language
  // or theme while it stays.
  auto translated = [](std::string key, TrParams params, Key textKey) -> WidgetRef {
    // Key and parameters are captured by value because the builder runs again on later rebuilds,
    // after this method has returned.
    return Builder([key, params, textKey](BuildContext& at) -> WidgetRef {
      return Text(AppLocalizations::of(at).tr(key, params), {.key = textKey});
    });
  };
  // A banner still showing is taken away first, so the new one does not wait behind it.
  messages->hideCurrentMaterialBanner();
  messages->showMaterialBanner(
      {.content = translated("update.banner", {{"version", info.version}}, Key("update-banner")),
       .actions = {TextButton({.onPressed =
                                   [messages, alive, this, info] {
                                     messages->hideCurrentMaterialBanner();
                                     if (alive.alive() && mounted()) unawaited(startUpdate(info));
                                   },
                               .child = translated("general.update", {}, {}),
                               .key = Key("update-banner-update")}),
                   TextButton({.onPressed = [messages] { messages->hideCurrentMaterialBanner(); },
                               .child = translated("general.cancel", {}, {}),
                               .key = Key("update-banner-cancel")})}});
}

// Takes the info by value because the banner's handler starts it unawaited and the banner may be
// gone before it ends.
Future<void> HomeScreenState::startUpdate(AppUpdateInfo info) {
  if (!info.canInstallInApp()) {
    // The page address comes from the backend: only an http or https address is opened.
    std::shared_ptr<platform::UrlLauncher> launcher = context().read<AppServices>().platform().urlLauncher;
    // Nobody awaits this coroutine when the banner starts it, so a failed launch is caught and
    // logged here instead of being passed on.
    try {
      co_await launchExternalUrl(launcher, info.url);
    } catch (...) {
      // A page that did not open is not told on the screen; the address stays out of the log.
      appLog("Opening the update's page failed: " + describeError(std::current_exception()));
    }
    co_return;
  }
  // The provider is looked up now, so the callback that disconnects before the install needs no
  // context of this screen.
  XrayProvider* xray = &context().read<XrayProvider>();
  UpdateDialog::BeforeInstall disconnect = [xray] { return xray->disconnect(); };
  co_await UpdateDialog::show(context(), disconnect, std::move(info));
}

}  // namespace app
