// The tab shell on each tab, and the language dialog.
#include "lib/widgets/language_selection_dialog.h"
#include "tests/gallery/gallery_entries.h"

namespace app::gallery {
namespace {

void openLanguageDialog(GalleryScreen& screen, bool autoDetected) {
  toolkit::unawaited(showLanguageSelectionDialog(
      screen.page(), {.barrierDismissible = !autoDetected, .showAutoDetectedLabel = autoDetected}));
}

GALLERY_ENTRIES({
    {"tabs-home", "servers", [](GalleryScreen& s) { s.showTab(RootTabsScreenState::kHomeTab); }},
    {"tabs-profile", "signed-in", [](GalleryScreen& s) { s.showTab(RootTabsScreenState::kProfileTab); }},
    {"tabs-settings", "servers", [](GalleryScreen& s) { s.showTab(RootTabsScreenState::kSettingsTab); }},
    {"language-dialog", "servers",
     [](GalleryScreen& s) {
       s.showTab(RootTabsScreenState::kSettingsTab);
       openLanguageDialog(s, false);
     }},
    {"language-dialog-auto-detected", "empty", [](GalleryScreen& s) { openLanguageDialog(s, true); }},
});

}  // namespace
}  // namespace app::gallery
