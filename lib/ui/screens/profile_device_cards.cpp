// The profile's device section: the account's devices (how many the backend counts, with a sheet
// that lists them) and this device's HWID with its copy action.
#include "lib/account/auth_provider.h"
#include "lib/engine/xray_provider.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/account_identity.h"
#include "lib/ui/screens/profile_devices.h"
#include "lib/ui/screens/profile_screen.h"
#include "lib/utils/text.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/scroll.h"

namespace app {

using namespace toolkit;

namespace {

WidgetRef deviceSectionCard(WidgetRef child, Key key) {
  return Card({.child = child, .margin = EdgeInsets::symmetric(16, 4), .key = std::move(key)});
}

// An unknown kind leaves the switch by its break and gets the generic icon after it, so a value is
// returned on that path too.
const IconData& deviceIcon(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::computer: return Icons::computer;
    case DeviceKind::phone: return Icons::smartphone;
    case DeviceKind::tablet: return Icons::tablet;
    case DeviceKind::unknown: break;
  }
  return Icons::devices;
}

WidgetRef oneLine(std::string text, Key key = {}) {
  return Text(std::move(text), {.maxLines = 1, .overflow = TextOverflow::ellipsis, .key = std::move(key)});
}

}  // namespace

// Clears just the "already asked" flags. The HWID and the last devices answer stay on screen until
// new ones arrive, and the next makeDeviceRequests sends both requests again.
void ProfileScreenState::clearDeviceRequests() {
  hwidRequested_ = false;
  devicesRequested_ = false;
}

// Runs on every build, so each flag is set before its request starts; otherwise a rebuild during
// the wait would send the same request again. The HWID is asked for even when nobody is signed in,
// the device list only for an account.
void ProfileScreenState::makeDeviceRequests(XrayProvider& xray, AuthProvider& auth) {
  if (!hwidRequested_) {
    hwidRequested_ = true;
    // Each request takes the next number. If request 1 is still open when a refresh starts request
    // 2, the counter is 2 and the late answer of request 1 is dropped.
    unawaited(loadHwid(xray, ++hwidGeneration_));
  }
  const std::optional<std::string> account = accountKeyOf(auth.user());
  if (!account) return;
  if (devicesAccount_ != account) {
    // Another account: nothing of the previous one's devices stays, and its answer is dropped.
    devicesAccount_ = account;
    // The old answer has to go before the card is built, or the new account would see the former
    // one's devices while its own are loading.
    devicesAnswer_.reset();
    devicesRequested_ = false;
  }
  if (!devicesRequested_) {
    devicesRequested_ = true;
    devicesPending_ = true;
    unawaited(loadDevices(auth, ++devicesGeneration_, *account));
  }
}

// Stores the trimmed HWID, which is what deviceCard shows and copyHwid copies. An HWID that is
// empty after trimming leaves the card in its loading text, without a copy action.
Future<void> ProfileScreenState::loadHwid(XrayProvider& xray, int generation) {
  const std::string hwid = co_await whileMounted(xray.getDeviceHwid());
  if (generation != hwidGeneration_) co_return;
  setState([&] { hwid_ = trimUnicode(hwid); });
}

// Takes the account key by value, because the coroutine still needs it after the wait, when the
// caller's string is gone. A failure is stored as an answer with ok = false, which the card turns
// into a retry.
Future<void> ProfileScreenState::loadDevices(AuthProvider& auth, int generation, std::string account) {
  DevicesAnswer result;
  try {
    result.answer = co_await whileMounted(auth.fetchHwidDevices());
    result.ok = true;
  } catch (...) {
    result.ok = false;
  }
  // The answer counts if it belongs to the newest request, to the account the card was last
  // prepared for and to the one signed in now. The last test covers an account change that no
  // build has seen yet.
  if (generation != devicesGeneration_ || devicesAccount_ != account || accountKeyOf(auth.user()) != account) co_return;
  setState([&] {
    devicesPending_ = false;
    devicesAnswer_ = std::move(result);
  });
}

// Pending is tested before the stored answer, so a retry after a failure shows the loading text
// rather than the old error. During a refresh the earlier successful answer can still be opened.
WidgetRef ProfileScreenState::accountDevicesCard(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ColorScheme& scheme = Theme::of(context).colorScheme;
  std::string subtitle;
  WidgetRef trailing;
  std::function<void()> tap;
  std::optional<AccountDevices> shown;
  if (devicesAnswer_ && devicesAnswer_->ok) shown = readAccountDevices(devicesAnswer_->answer);
  // The handler holds its own copy of the answer, so the sheet shows the list the card was built
  // with even if devicesAnswer_ is replaced meanwhile. A missing or malformed list opens as an
  // empty one.
  auto openSheet = [this](Json answer) {
    return [this, answer] {
      const Json* list = presentField(answer, "devices");
      unawaited(showAccountDevices(list != nullptr && list->is_array() ? *list : Json::array()));
    };
  };
  if (devicesPending_) {
    subtitle = l10n.tr("profile.accountDevicesLoading");
    if (shown && shown->count >= 1) {
      trailing = Icon(Icons::chevronRight, 20, scheme.onSurfaceVariant);
      tap = openSheet(devicesAnswer_->answer);
    }
  } else if (devicesAnswer_ && !devicesAnswer_->ok) {
    subtitle = l10n.tr("profile.accountDevicesFailed");
    trailing = Icon(Icons::refresh, 20, scheme.onSurfaceVariant);
    // The tap sends nothing itself: clearing the flag inside setState causes a rebuild, and
    // makeDeviceRequests then starts the request.
    tap = [this] { setState([this] { devicesRequested_ = false; }); };
  } else if (shown) {
    subtitle = accountDevicesSubtitle(l10n, shown->count);
    if (shown->count >= 1) {
      trailing = Icon(Icons::chevronRight, 20, scheme.onSurfaceVariant);
      tap = openSheet(devicesAnswer_->answer);
    }
  }
  return deviceSectionCard(ListTile({.leading = Icon(Icons::devices, 24, scheme.primary),
                                     .title = Text(l10n.tr("profile.accountDevicesTitle")),
                                     .subtitle = oneLine(subtitle, Key("profile-devices-subtitle")),
                                     .trailing = trailing,
                                     .onTap = tap,
                                     .key = Key("profile-devices")}),
                           Key("profile-devices-card"));
}

WidgetRef ProfileScreenState::deviceCard(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ColorScheme& scheme = Theme::of(context).colorScheme;
  WidgetRef trailing;
  std::function<void()> tap;
  // Until the HWID is known there is neither a tap handler nor a copy button, so the loading text
  // can't be copied. Afterwards the whole row and the button share one handler.
  if (!hwid_.empty()) {
    tap = [this] { unawaited(copyHwid()); };
    trailing = IconButton({.icon = Icons::copy, .onPressed = tap, .tooltip = l10n.tr("general.copy"), .key = Key("profile-hwid-copy")});
  }
  return deviceSectionCard(
      ListTile({.leading = Icon(Icons::fingerprint, 24, scheme.primary),
                .title = Text(l10n.tr("profile.hwidTitle")),
                .subtitle = oneLine(hwid_.empty() ? l10n.tr("profile.hwidLoading") : hwid_, Key("profile-hwid")),
                .trailing = trailing,
                .onTap = tap,
                .key = Key("profile-hwid-entry")}),
      Key("profile-hwid-card"));
}

Future<void> ProfileScreenState::copyHwid() {
  // A local copy keeps the text fixed for the whole action, even if a refresh replaces hwid_
  // during the wait.
  const std::string hwid = hwid_;
  if (hwid.empty()) co_return;
  co_await whileMounted(context().read<AppServices>().platform().clipboard->setText(hwid));
  ScaffoldMessenger::of(context()).showSnackBar(
      {.content = Text(AppLocalizations::of(context()).tr("profile.hwidCopied")),
       .kind = SnackBarKind::done,
       .key = Key("profile-message")});
}

Future<void> ProfileScreenState::showAccountDevices(Json devices) {
  // Measured once, when the sheet is opened: a screen 800 high allows 560.
  const double maxHeight = MediaQuery::of(context()).size.height * 0.7;
  // The builder captures the list and the height by value and not the page's state, so rebuilding
  // the sheet doesn't depend on that state.
  std::function<WidgetRef(BuildContext&)> sheet = [devices, maxHeight](BuildContext& inner) -> WidgetRef {
    const ColorScheme& scheme = Theme::of(inner).colorScheme;
    const AppLocalizations& l10n = AppLocalizations::of(inner);
    // readAccountDevices expects the backend's whole answer, so the bare list is put back under
    // its field name and the same row rules apply here.
    Json wrapped = {{"devices", devices}};
    const AccountDevices read = readAccountDevices(wrapped);
    Widgets rows;
    for (size_t i = 0; i < read.rows.size(); ++i) {
      if (i > 0) rows.push_back(Divider(1));
      const AccountDeviceRow& row = read.rows[i];
      rows.push_back(ListTile({.leading = Icon(deviceIcon(row.kind), 24, scheme.primary),
                               .title = oneLine(row.title.empty() ? l10n.tr("profile.accountDeviceUnnamed") : row.title),
                               .subtitle = oneLine(row.subtitle),
                               .key = Key("profile-device-" + std::to_string(i))}));
    }
    // With no minimum height and a column of minimal size, a short list gives a low sheet, while a
    // longer one stops at maxHeight and scrolls.
    return ConstrainedBox(BoxConstraints{0, kInfinity, 0, maxHeight},
                          SingleChildScrollView(Padding(EdgeInsets{0, 0, 0, 16},
                                                        Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                      .mainAxisSize = MainAxisSize::min,
                                                                      .key = Key("profile-devices-sheet")}))));
  };
  auto shown = showModalBottomSheet(context(), sheet);
  co_await shown;
}

}  // namespace app
