// The screens the gallery renders. Each screen's file adds its entries with GALLERY_ENTRIES:
//   GALLERY_ENTRIES({{"home", "servers", [](GalleryScreen& s) { s.showTab(RootTabsScreenState::kHomeTab); }}});
// Every entry is drawn light and dark, in English and Russian, at scale 1 and 1.5.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lib/ui/screens/root_tabs_screen.h"
#include "tests/lib/fixtures/fixture_world.h"
#include "toolkit/widgets/binding.h"

namespace app::gallery {

// The running application an entry brings to its screen.
class GalleryScreen {
 public:
  GalleryScreen(toolkit::WidgetsBinding& binding, fixtures::FixtureWorld& world, std::function<void()> settle = {})
      : binding_(binding), world_(world), settle_(std::move(settle)) {}

  toolkit::WidgetsBinding& binding() { return binding_; }
  fixtures::FixtureWorld& world() { return world_; }
  // The tab shell and a context below it (to open dialogs and pages from).
  RootTabsScreenState& shell();
  toolkit::BuildContext& page();
  void showTab(int index);
  // Runs the application until nothing is left to do (page transitions finished); throws when a
  // build failed.
  void settle() {
    if (settle_) settle_();
  }
  // Runs the application's start to its end on virtual time: the home tab's start-up work done
  // and its message bars gone, so that the screen an entry opens is seen as a user sees it once
  // the start is over. The first-start prompts stay.
  void finishStartUp();

 private:
  toolkit::WidgetsBinding& binding_;
  fixtures::FixtureWorld& world_;
  std::function<void()> settle_;
};

struct GalleryEntry {
  std::string name;          // the picture's name: letters, digits and '-'
  std::string fixtureState;  // see tests/lib/fixtures/fixture_states.h
  std::function<void(GalleryScreen&)> show;
};

std::vector<GalleryEntry>& galleryEntries();
bool addGalleryEntries(std::vector<GalleryEntry> entries);

}  // namespace app::gallery

#define GALLERY_CONCAT2(a, b) a##b
#define GALLERY_CONCAT(a, b) GALLERY_CONCAT2(a, b)
#define GALLERY_ENTRIES(...) \
  static const bool GALLERY_CONCAT(galleryEntriesAdded, __LINE__) = ::app::gallery::addGalleryEntries(__VA_ARGS__)
