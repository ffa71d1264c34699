// The tab shell on each tab, and the language dialog: opened from the settings, and the prompt
// of a first start.
#include "lib/ui/widgets/language_selection_dialog.h"
#include "tests/gallery/gallery_entries.h"

namespace app::gallery {
namespace {

GALLERY_ENTRIES({
    {"tabs-home", "servers", [](GalleryScreen& s) { s.showTab(RootTabsScreenState::kHomeTab); }},
    {"tabs-profile", "signed-in", [](GalleryScreen& s) { s.showTab(RootTabsScreenState::kProfileTab); }},
    {"tabs-settings", "servers", [](GalleryScreen& s) { s.showTab(RootTabsScreenState::kSettingsTab); }},
    {"language-dialog", "servers",
     [](GalleryScreen& s) {
       s.showTab(RootTabsScreenState::kSettingsTab);
       toolkit::unawaited(showLanguageSelectionDialog(s.page()));
     }},
    // The home tab prompts for the language by itself.
    {"language-dialog-auto-detected", "empty", [](GalleryScreen&) {}},
});

}  // namespace
}  // namespace app::gallery
