// The home of the application frame: three tabs (Profile, Home, Settings) chosen in a bottom
// tab bar, each with a navigation stack of its own that is kept while another tab is shown.
#pragma once

#include <array>

#include "toolkit/async/future.h"
#include "toolkit/widgets/framework.h"

namespace app {

inline constexpr char kHeaderImage[] = "assets/images/header.png";
// The tabs' app bars show the header 28 high, decoded at twice that.
inline constexpr int kHeaderImageCacheHeight = 56;

// Keys of the two layers the shell paints in: the pages and the tab bar.
inline const toolkit::Key kPagesLayerKey{"root-tabs-pages"};
inline const toolkit::Key kTabBarLayerKey{"root-tabs-bar"};

class RootTabsScreen : public toolkit::StatefulWidget {
 public:
  RootTabsScreen() = default;
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class RootTabsScreenState : public toolkit::State<RootTabsScreen> {
 public:
  static constexpr int kProfileTab = 0, kHomeTab = 1, kSettingsTab = 2;

  void didChangeDependencies() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  int currentIndex() const { return currentIndex_; }
  // The tab bar's tap: another tab is shown as it was left; the current one returns to its root.
  void onTabTapped(int index);
  // Whether a back request may leave the shell: not while the current tab can pop (it pops).
  toolkit::Future<bool> onWillPop();
  const toolkit::GlobalKey& navigatorKey(int index) const { return navigatorKeys_[std::size_t(index)]; }

 private:
  int currentIndex_ = kHomeTab;
  bool headerPrecached_ = false;
  std::array<toolkit::GlobalKey, 3> navigatorKeys_{toolkit::GlobalKey("profile-tab"), toolkit::GlobalKey("home-tab"),
                                                   toolkit::GlobalKey("settings-tab")};
  toolkit::Widgets tabs_;
};

}  // namespace app
