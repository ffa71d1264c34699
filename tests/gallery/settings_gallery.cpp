// The settings tab and the pages it opens: the tab (top and bottom), the advertising filter's
// three forms, the TUN page with a valid and a refused MTU, both routing pages empty, with rules
// (top and bottom) and over a settings file that cannot be read, the process picker with a
// search and without its list, and the save messages with the longest failure.
#include <memory>
#include <stdexcept>

#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/settings_screen.h"
#include "lib/ui/widgets/settings_autosave.h"
#include "tests/gallery/gallery_entries.h"
#include "toolkit/async/virtual_time_loop.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/testing/finders.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/provider.h"

namespace app::gallery {
namespace {

using toolkit::Key;

// Registers the scripts that bring the running application to one settings picture each. A script
// opens the settings tab, mostly taps a card to reach a page, and then scrolls, types or raises a
// message. The helpers that act end in `run`, which draws frames and moves the virtual clock, so
// the next lookup sees the result. Lookups demand exactly one match and throw otherwise, which
// fails that picture alone. Unusual conditions come from the entry's fixture state, from a plugin
// failure set before the page opens, or from a second settings page over replaced services.
toolkit::Element& find(GalleryScreen& screen, const toolkit::Finder& finder) {
  auto found = finder.evaluate(*screen.binding().rootElement());
  if (found.size() != 1) throw std::runtime_error("Expected one element for " + finder.description);
  return *found.front();
}
toolkit::Element& byKey(GalleryScreen& screen, const std::string& key) {
  return find(screen, toolkit::find::byKey(Key(key)));
}

// Lets `ms` of virtual time pass, frame by frame.
void run(GalleryScreen& screen, int ms = 300) {
  auto* loop = dynamic_cast<toolkit::VirtualTimeLoop*>(toolkit::EventLoop::current());
  if (loop == nullptr) throw std::runtime_error("The gallery runs on virtual time");
  // The bound is inclusive, so there is one round more than the division gives: 300 takes 7 rounds
  // and moves the clock by 350, and 0 still draws one frame.
  for (int passed = 0; passed <= ms; passed += 50) {
    // Waiting work runs before the frame so that its results are drawn, and again after it for
    // what the frame itself started. The round ends on an advance, so what falls due then shows
    // only in the next frame drawn.
    loop->runUntilIdle();
    screen.binding().drawFrame();
    loop->runUntilIdle();
    loop->advance(toolkit::Duration(50));
  }
}

// Takes an element, not a key, so that callers can choose one of several matches. The press lands
// on the centre of its box, which must be inside the window.
void tap(GalleryScreen& screen, toolkit::Element& element) {
  toolkit::RenderBox* box = element.renderObject();
  if (box == nullptr) throw std::runtime_error("Nothing to tap");
  const toolkit::Offset at = box->globalRect().center();
  // Kept across calls and raised once per tap: the press and the release share a number, the first
  // being 101, and the next tap gets a new one.
  static int pointer = 100;
  ++pointer;
  screen.binding().dispatchPointer({.phase = toolkit::PointerPhase::down, .position = at, .pointer = pointer});
  screen.binding().dispatchPointer({.phase = toolkit::PointerPhase::up, .position = at, .pointer = pointer});
  run(screen);
}
void tapKey(GalleryScreen& screen, const std::string& key) { tap(screen, byKey(screen, key)); }

// Types into the field `field` finds, as the user would.
void type(GalleryScreen& screen, const toolkit::Finder& field, const std::string& text) {
  // The key sits on the outer field while the text belongs to the `EditableText` below it, so the
  // search goes down from the field and expects one there.
  toolkit::Element& editable =
      find(screen, toolkit::find::descendant(field, toolkit::find::byType<toolkit::EditableText>()));
  // The casts are unchecked; they hold because the finder matched this widget type.
  auto& state = static_cast<toolkit::EditableTextState&>(static_cast<toolkit::StatefulElement&>(editable).state());
  state.replaceText(text);
  run(screen);
}

void openSettings(GalleryScreen& screen) {
  screen.showTab(RootTabsScreenState::kSettingsTab);
  run(screen);
}
// Doesn't scroll before tapping, so it suits only cards that are visible when the tab opens.
void openPage(GalleryScreen& screen, const std::string& card) {
  openSettings(screen);
  tapKey(screen, card);
}

// Raises the message directly, without a save or a failure behind it. The settings tab must be
// open, since its element supplies both the messenger and the language; the text is looked up by
// key, so one script serves English and Russian.
void showMessage(GalleryScreen& screen, const char* key, toolkit::SnackBarKind kind) {
  toolkit::Element& page = byKey(screen, "settings-general");
  showSettingsMessage(toolkit::ScaffoldMessenger::of(page), AppLocalizations::of(page).tr(key), kind);
  run(screen);
}

// Scrolls the list in the middle of the page.
void scrollSettings(GalleryScreen& screen, double by) {
  // The point is the centre of the 450 by 700 window. Scrolling by position moves whichever page
  // is on top, so the same helper works for the tab and for the pages opened over it.
  screen.binding().dispatchScroll({225, 350}, {0, by});
  run(screen);
}

// Preferences that never answer: the advertising filter's card stays loading.
class PendingPreferences : public platform::InMemoryPreferenceStore {
 public:
  // Only the reading and writing of booleans is held back; other kinds of value still come from
  // the in-memory store.
  toolkit::Future<std::optional<bool>> getBool(std::string) override { return pending<std::optional<bool>>(); }
  toolkit::Future<void> setBool(std::string, bool) override { return pending<void>(); }

 private:
  template <class T>
  toolkit::Future<T> pending() {
    // The completer goes away without completing, so whoever awaits the future stays at that
    // point.
    toolkit::Completer<T> never;
    return never.future();
  }
};

// The settings page once more, over services whose preferences never answer.
void showAdsLoading(GalleryScreen& screen) {
  openSettings(screen);
  // Looked up before the push: afterwards a second settings page is built, and the key could match
  // twice, which `find` refuses.
  toolkit::Element& page = byKey(screen, "settings-general");
  // A copy, so that replacing the preferences below leaves the application's own services as they
  // were.
  auto services = std::make_shared<AppServices>(page.read<AppServices>());
  services->preferences = SharedPreferences::of(std::make_shared<PendingPreferences>());
  toolkit::unawaited(toolkit::Navigator::of(page).pushRoute(
      std::make_shared<toolkit::PageRoute>([services](toolkit::BuildContext&) -> toolkit::WidgetRef {
        // The provider is handed a reference to the copy, so the route's builder captures the
        // shared pointer to keep the copy alive as long as the route may build.
        return toolkit::Provider<AppServices>::value(*services, SettingsScreen());
      })));
  run(screen);
  scrollSettings(screen, 420);
}

// Names also work as prefixes on the command line: `app-routing` draws that entry together with
// `app-routing-more`, `app-routing-empty` and `app-routing-unreadable`.
GALLERY_ENTRIES({
    {"settings", "settings", [](GalleryScreen& s) { openSettings(s); }},
    {"settings-bottom", "settings",
     [](GalleryScreen& s) {
       openSettings(s);
       // A distance of more than four window heights, meant to reach the end of the list in one
       // step.
       scrollSettings(s, 3000);
     }},
    {"settings-ads-loading", "settings", [](GalleryScreen& s) { showAdsLoading(s); }},
    {"settings-ads-error", "settings-ads-unreadable",
     [](GalleryScreen& s) {
       openSettings(s);
       scrollSettings(s, 420);
     }},
    {"settings-saved", "settings",
     [](GalleryScreen& s) {
       openSettings(s);
       showMessage(s, "settings.saved", toolkit::SnackBarKind::done);
     }},
    {"settings-saved-not-applied", "settings",
     [](GalleryScreen& s) {
       openSettings(s);
       showMessage(s, "settings.savedNotApplied", toolkit::SnackBarKind::failure);
     }},
    // The longest failure a settings card tells, in its message bar.
    {"settings-autostart-failed", "settings",
     [](GalleryScreen& s) {
       openSettings(s);
       showMessage(s, "settings.autostartFailed", toolkit::SnackBarKind::failure);
     }},
    {"tun-settings", "settings", [](GalleryScreen& s) { openPage(s, "settings-open-tun"); }},
    {"tun-settings-invalid-mtu", "settings",
     [](GalleryScreen& s) {
       openPage(s, "settings-open-tun");
       type(s, toolkit::find::byKey(Key("tun-mtu")), "0");
       // Adds 43 rounds, 2150 of virtual time, to the 350 that `type` has already let pass, so
       // that what the page does with the refused value after a delay is in the picture.
       run(s, 2100);
     }},
    {"app-routing", "settings", [](GalleryScreen& s) { openPage(s, "settings-open-app-routing"); }},
    {"app-routing-more", "settings",
     [](GalleryScreen& s) {
       openPage(s, "settings-open-app-routing");
       scrollSettings(s, 3000);
     }},
    {"app-routing-empty", "servers", [](GalleryScreen& s) { openPage(s, "settings-open-app-routing"); }},
    {"process-picker-search", "settings",
     [](GalleryScreen& s) {
       openPage(s, "settings-open-app-routing");
       // Several rules can each have a pick button with this key, so the first is chosen
       // explicitly; without `first()` the lookup would throw on more than one.
       tap(s, find(s, toolkit::find::byKey(Key("app-rule-pick")).first()));
       type(s, toolkit::find::byKey(Key("process-picker-search")), "te");
     }},
    // The running programs could not be listed.
    {"process-picker-failed", "settings",
     [](GalleryScreen& s) {
       // Set before the page opens, so that the failure is in place whenever the list of processes
       // is first asked for.
       s.world().plugin.fail("getRunningProcessesWithIcons", "PROCESS_ICON_ERROR", "denied");
       openPage(s, "settings-open-app-routing");
       tap(s, find(s, toolkit::find::byKey(Key("app-rule-pick")).first()));
     }},
    {"site-routing", "settings", [](GalleryScreen& s) { openPage(s, "settings-open-site-routing"); }},
    {"site-routing-more", "settings",
     [](GalleryScreen& s) {
       openPage(s, "settings-open-site-routing");
       scrollSettings(s, 3000);
     }},
    {"site-routing-empty", "servers", [](GalleryScreen& s) { openPage(s, "settings-open-site-routing"); }},
    {"app-routing-unreadable", "settings-file-unreadable",
     [](GalleryScreen& s) { openPage(s, "settings-open-app-routing"); }},
    {"site-routing-unreadable", "settings-file-unreadable",
     [](GalleryScreen& s) { openPage(s, "settings-open-site-routing"); }},
});

}  // namespace
}  // namespace app::gallery
