/*
 * Shows the tunnel settings page and keeps its text fields and the stored settings in step. A load
 * fills the controllers and a shared draft; each edit copies the controllers back into the draft
 * and schedules a save pass, which sends the draft only if it differs from what was last loaded or
 * saved. The choice of tunnel program takes another path: it goes straight to XrayProvider, and
 * the page redraws from that provider. The draft needs its plugin before the first load, and
 * dispose must flush the autosave before dropping it.
 */
#include "lib/ui/screens/tun_settings_screen.h"

#include "lib/engine/tun_settings_values.h"
#include "lib/engine/xray_plugin_client.h"
#include "lib/engine/xray_provider.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/widgets/settings_autosave.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/text.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/text_field.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/scroll.h"

namespace app {

using namespace toolkit;

// Held by shared_ptr from both the state and the save callback, so a pass still waiting for the
// plugin keeps its data when the state is gone.
struct TunSettingsBodyState::Draft {
  std::optional<XrayPluginClient> plugin;
  TunSettingsFields fields;
  // Payload of the values last loaded or successfully sent. A pass compares against it to tell
  // whether there is anything to save.
  std::string lastSaved;
  // Kept at attach, for the refusal of an MTU.
  SettingsMessageHost host;
  // Empty until didChangeDependencies has run; a pass refused before that shows no message.
  std::optional<AppLocalizations> localizations;
};

namespace {

using Draft = TunSettingsBodyState::Draft;

// Answers true only when values were really sent; unchanged fields and a refused MTU both give
// false. The draft comes by value so that the coroutine frame shares its ownership across the
// wait.
Future<bool> saveTunSettings(std::shared_ptr<Draft> draft) {
  const std::string payload = tunFieldsPayload(draft->fields);
  if (payload == draft->lastSaved) co_return false;
  // The MTU is checked before anything is sent, so a bad one also holds back changed DNS fields.
  // lastSaved stays as it was, and the next pass sees the change again.
  const std::optional<int32_t> mtu = parseMtu(draft->fields.mtu);
  if (!mtu) {
    if (draft->localizations) draft->host.show(draft->localizations->tr("settings.tun.invalidMtu"), SnackBarKind::failure);
    co_return false;
  }
  co_await draft->plugin->setTunSettings(
      tunScreenArguments(trimUnicode(draft->fields.primaryDns), trimUnicode(draft->fields.secondaryDns), *mtu));
  // Set only after the call succeeds, so a throw leaves the change unsaved for a later pass. The
  // payload from before the wait is stored, not a new one: if 1400 was sent and the user typed
  // 1500 meanwhile, lastSaved holds 1400 and the next pass sends 1500.
  draft->lastSaved = payload;
  co_return true;
}

TextStyle headingStyle(const ThemeData& theme) {
  TextStyle heading = theme.textTheme.titleMedium;
  heading.fontWeight = 600;
  return heading;
}

}  // namespace

WidgetRef TunSettingsScreen::build(BuildContext& context) const {
  return Scaffold({.appBar = AppBar({.title = Text(AppLocalizations::of(context).tr("settings.tun.title"))}),
                   .body = TunSettingsBody()});
}

std::unique_ptr<StateBase> TunSettingsBody::createState() const { return std::make_unique<TunSettingsBodyState>(); }

// The draft exists from construction on, so the other methods use draft_ without a null check.
TunSettingsBodyState::TunSettingsBodyState() : draft_(std::make_shared<Draft>()) {}
// Defined here because the header only forward-declares SettingsAutosave, and unique_ptr needs the
// complete type to destroy it.
TunSettingsBodyState::~TunSettingsBodyState() = default;

void TunSettingsBodyState::initState() {
  // Must come before the load, which dereferences this optional.
  draft_->plugin = context().read<AppServices>().plugin();
  unawaited(loadTunSettings());
}

// Creates the autosave on first use, whichever of didChangeDependencies and onFieldChanged asks
// first. The callback captures the draft and not `this`, since the flush in dispose can start a
// pass that ends after the state is destroyed.
SettingsAutosave& TunSettingsBodyState::autosave() {
  if (!autosave_) {
    std::shared_ptr<Draft> draft = draft_;
    autosave_ = std::make_unique<SettingsAutosave>([draft] { return saveTunSettings(draft); });
  }
  return *autosave_;
}

// Renews what depends on the context each time it is called, so a later refusal uses the current
// host and language. A save pass has no context of its own and relies on these copies.
void TunSettingsBodyState::didChangeDependencies() {
  autosave().attach(context());
  draft_->host = SettingsMessageHost::of(context());
  draft_->localizations.emplace(AppLocalizations::of(context()));
}

void TunSettingsBodyState::dispose() {
  // A pending change goes out now; its pass owns the draft and reports through the host.
  if (autosave_) autosave_->flush();
  autosave_.reset();
}

// Used for the first load and for the retry button. A retry does not set loading_ again, so the
// page with its error card stays visible until the new answer arrives.
Future<void> TunSettingsBodyState::loadTunSettings() {
  try {
    const EncodableValue answer = co_await whileMounted(draft_->plugin->getTunSettings());
    const TunSettingsFields fields = tunFieldsFromAnswer(answer);
    setState([&] {
      primaryDns_.setText(fields.primaryDns);
      secondaryDns_.setText(fields.secondaryDns);
      mtu_.setText(fields.mtu);
      draft_->fields = fields;
      // Records the loaded values as already saved, so a pass over untouched fields sends nothing.
      draft_->lastSaved = tunFieldsPayload(fields);
      loading_ = false;
      loadError_.reset();
      fileUnreadable_ = false;
    });
  } catch (...) {
    // A file that cannot be read leaves its values unknown: no fields, so that no default
    // stands as the user's and nothing is saved over the file.
    const bool unreadable = isUnreadableSettingsFile(std::current_exception());
    appLog("Reading the TUN settings failed: " + describeError(std::current_exception()));
    const std::string failure = settingsLoadErrorText(AppLocalizations::of(context()), std::current_exception());
    // Other failures leave fileUnreadable_ false: the error card then stands above the fields
    // instead of replacing them.
    setState([&] {
      loading_ = false;
      loadError_ = failure;
      fileUnreadable_ = unreadable;
    });
  }
}

void TunSettingsBodyState::onFieldChanged() {
  // Takes all three texts at once, in the member order of TunSettingsFields. They are stored as
  // typed; the DNS values are trimmed and the MTU parsed only when a pass runs, so a half-typed
  // number is no error here.
  draft_->fields = {primaryDns_.text(), secondaryDns_.text(), mtu_.text()};
  autosave().schedule(kSettingsTypingDelay);
}

// The wait is not bound to the screen, so the code after it may run when the screen has closed.
// Host and texts are therefore copied out of the context first, and the outcome can still be
// reported.
Future<void> TunSettingsBodyState::selectProxyClient(ProxyClient client) {
  const SettingsMessageHost host = SettingsMessageHost::of(context());
  const AppLocalizations l10n = AppLocalizations::of(context());
  XrayProvider& provider = context().read<XrayProvider>();
  const bool applied = co_await provider.setProxyClient(client);
  host.show(l10n.tr(applied ? "settings.saved" : "settings.savedNotApplied"),
            applied ? SnackBarKind::done : SnackBarKind::failure);
}

WidgetRef TunSettingsBodyState::build(BuildContext& context) {
  if (loading_) return Center(CircularProgressIndicator());
  const ThemeData& theme = Theme::of(context);
  const AppLocalizations& l10n = AppLocalizations::of(context);
  // watch, unlike the read in selectProxyClient, subscribes the page to the provider, so the
  // selected radio follows the provider's value and no copy is kept here.
  const ProxyClient client = context.watch<XrayProvider>().proxyClient();
  Widgets items;

  if (loadError_) {
    TextStyle title = headingStyle(theme);
    title.color = theme.colorScheme.onErrorContainer;
    TextStyle body = theme.textTheme.bodySmall;
    body.color = theme.colorScheme.onErrorContainer;
    items.push_back(Card({.child = Padding(EdgeInsets::all(16),
                                           Row({Expanded(Column({Text(l10n.tr("general.error"), {.style = title}),
                                                                 SizedBox({.height = 4}),
                                                                 Text(*loadError_, {.style = body})},
                                                                {.crossAxisAlignment = CrossAxisAlignment::start,
                                                                 .mainAxisSize = MainAxisSize::min})),
                                                TextButton({.onPressed = [this] { unawaited(loadTunSettings()); },
                                                            .child = Text(l10n.tr("general.retry")),
                                                            .key = Key("tun-retry")})})),
                          .color = theme.colorScheme.errorContainer,
                          .margin = EdgeInsets{0, 0, 0, 16},
                          .key = Key("tun-load-error")}));
  }

  auto select = [this](ProxyClient chosen) { unawaited(selectProxyClient(chosen)); };
  // Captures locals by reference, which is fine because it is called only within this build. What
  // outlives the build, the `select` handler, is copied into the tile and holds just `this`.
  auto radio = [&](ProxyClient value, const std::string& title, const std::string& hint, const char* key) {
    return RadioListTile<ProxyClient>({.value = value,
                                       .groupValue = client,
                                       .onChanged = select,
                                       .title = Text(title),
                                       .subtitle = hint.empty() ? WidgetRef() : WidgetRef(Text(hint, {.style = theme.textTheme.bodySmall})),
                                       .key = Key(key)});
  };
  items.push_back(Card({.child = Padding(EdgeInsets::symmetric(0, 16),
                                         Column({Padding(EdgeInsets::symmetric(16, 0),
                                                         Text(l10n.tr("settings.tun.client"), {.style = headingStyle(theme)})),
                                                 SizedBox({.height = 4}),
                                                 Padding(EdgeInsets::symmetric(16, 0),
                                                         Text(l10n.tr("settings.windowsProxyClientSubtitle"),
                                                              {.style = theme.textTheme.bodySmall})),
                                                 SizedBox({.height = 8}),
                                                 radio(ProxyClient::singBox, l10n.tr("settings.windowsProxyClient.singBox"),
                                                       l10n.tr("settings.windowsProxyClient.singBoxHint"),
                                                       "tun-client-sing-box"),
                                                 radio(ProxyClient::hevSocksTunnel,
                                                       l10n.tr("settings.windowsProxyClient.hevSocks"),
                                                       l10n.tr("settings.windowsProxyClient.hevSocksHint"), "tun-client-hev")},
                                                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min})),
                        .margin = EdgeInsets{0, 0, 0, 16},
                        .key = Key("tun-client-card")}));

  // The controllers are members of the state, so typed text survives a rebuild. Every field shares
  // one handler, which rereads them all.
  auto field = [&](TextEditingController& controller, const std::string& label, const char* key) {
    return TextField({.controller = &controller,
                      .decoration = {.labelText = label},
                      .onChanged = [this](const std::string&) { onFieldChanged(); },
                      .key = Key(key)});
  };
  // Ends the page after the error card and the program card. The program choice stays usable
  // because it comes from the provider and not from the unreadable file; a successful retry clears
  // the flag and brings the fields back.
  if (fileUnreadable_) {
    return SingleChildScrollView(Column(items, {.crossAxisAlignment = CrossAxisAlignment::stretch}),
                                 {.padding = EdgeInsets::all(16), .key = Key("tun-settings-list")});
  }
  items.push_back(Card({.child = Padding(EdgeInsets::all(16),
                                         Column({Text(l10n.tr("settings.tun.title"), {.style = headingStyle(theme)}),
                                                 field(primaryDns_, l10n.tr("settings.tun.dnsPrimary"), "tun-primary-dns"),
                                                 field(secondaryDns_, l10n.tr("settings.tun.dnsSecondary"),
                                                       "tun-secondary-dns"),
                                                 field(mtu_, l10n.tr("settings.tun.mtu"), "tun-mtu")},
                                                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .spacing = 16})),
                        .margin = EdgeInsets{},
                        .key = Key("tun-fields-card")}));

  return SingleChildScrollView(Column(items, {.crossAxisAlignment = CrossAxisAlignment::stretch}),
                               {.padding = EdgeInsets::all(16), .key = Key("tun-settings-list")});
}

}  // namespace app
