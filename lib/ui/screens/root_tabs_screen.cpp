/*
 * Keeps three navigators alive side by side and shows one of them above a custom tab bar.
 * currentIndex_ is the shared state: it picks the page in the IndexedStack, places the bar's pill
 * and names the navigator that a back request goes to. A tap runs from the bar through
 * onTabTapped, which either changes the index or unwinds the current stack; a back request runs
 * through onWillPop. The navigators are reached by their global keys, so the keys, pages and bar
 * items must stay in the same order.
 */
#include "lib/ui/screens/root_tabs_screen.h"

#include <functional>
#include <string>
#include <vector>

#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/home_screen.h"
#include "lib/ui/screens/profile_screen.h"
#include "lib/ui/screens/settings_screen.h"
#include "lib/ui/widgets/tab_shown.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/image_cache.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/focusable.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/implicit_animations.h"

namespace app {

using namespace toolkit;

namespace {

// Without the bottom safe area. The gap, icon box and label gap take 8 + 32 + 4 = 44 of it, which
// leaves 28 for the label.
constexpr double kBarHeight = 72;
constexpr Size kPillSize{64, 32};
constexpr double kPillRadius = 16;
constexpr double kTopGap = 8;
// Equal to the pill's height, and both start kTopGap below the bar's top, so the icon sits centred
// on the pill.
constexpr double kIconBoxHeight = 32;
constexpr double kIconSize = 24;
constexpr double kLabelGap = 4;
constexpr double kFocusRingRadius = 16;
constexpr double kFocusRingInset = 4;
constexpr Duration kSelectionAnimation{220};
constexpr Duration kColorAnimation{200};

struct RootTabBarItem {
  IconData icon;
  std::string label;
};

// The bar's own layer: the selection pill slides under the chosen tab, and each tab blends its
// colours as it is chosen or left.
class RootTabBar : public StatelessWidget {
 public:
  RootTabBar(int currentIndex, std::function<void(int)> onTap, std::vector<RootTabBarItem> items)
      : currentIndex(currentIndex), onTap(std::move(onTap)), items(std::move(items)) {}

  WidgetRef build(BuildContext& context) const override {
    const ColorScheme& scheme = Theme::of(context).colorScheme;
    const TextStyle labelStyle = Theme::of(context).textTheme.labelMedium;
    const int n = int(items.size());
    // Turns the index into an alignment from -1 to 1: with three tabs, 0, 1 and 2 give -1, 0 and
    // 1. A lone tab would divide by zero, so it is set to 0.
    const double x = n > 1 ? 2.0 * currentIndex / (n - 1) - 1 : 0;
    // The aligned child is one tab wide (1/n of the bar), so each alignment step lands exactly on
    // a tab's slot, and the pill is then centred within that slot.
    WidgetRef pill = AnimatedAlign(
        Alignment{x, -1}, kSelectionAnimation,
        FractionallySizedBox(
            Padding(EdgeInsets{0, kTopGap, 0, 0},
                    Align(Alignment::topCenter(),
                          SizedBox({kPillSize.width, kPillSize.height,
                                    DecoratedBox(BoxDecoration{.color = scheme.secondaryContainer,
                                                               .borderRadius = BorderRadius::circular(kPillRadius)}),
                                    Key("root-tabs-pill")}))),
            1.0 / n),
        Curves::easeOutCubic);
    Widgets tabs;
    for (int i = 0; i < n; ++i) {
      const RootTabBarItem& item = items[std::size_t(i)];
      const bool selected = i == currentIndex;
      const Color iconFrom = scheme.onSurfaceVariant, iconTo = scheme.onSecondaryContainer;
      const Color labelFrom = scheme.onSurfaceVariant, labelTo = scheme.onSurface;
      // The handlers below take copies of the callback and the index, so they do not depend on
      // this bar object or on the loop variable.
      auto tap = onTap;
      // The builder gets t between 0 (not chosen) and 1 (chosen), and the icon and label are
      // blended by the same t. Duration and curve match the pill's, so colours and pill arrive
      // together.
      WidgetRef content = TweenAnimationBuilder<double>(
          selected ? 1.0 : 0.0, kSelectionAnimation,
          [item, iconFrom, iconTo, labelFrom, labelTo, labelStyle](BuildContext&, const double& t,
                                                                   const WidgetRef&) -> WidgetRef {
            TextStyle style = labelStyle;
            style.color = Color::lerp(labelFrom, labelTo, t);
            return Column({SizedBox::height(kTopGap),
                           SizedBox({std::nullopt, kIconBoxHeight,
                                     Center(Icon(item.icon, kIconSize, Color::lerp(iconFrom, iconTo, t)))}),
                           SizedBox::height(kLabelGap),
                           Text(item.label, {.style = style,
                                             .maxLines = 1,
                                             .overflow = TextOverflow::ellipsis,
                                             .textAlign = TextAlign::center,
                                             .softWrap = false})},
                          {.mainAxisSize = MainAxisSize::min});
          },
          Curves::easeOutCubic);
      // One stop for the keyboard: Tab enters at the shown tab, the arrow keys go to the others.
      tabs.push_back(Expanded(focusable(
          [tap, i] { tap(i); },
          GestureDetector({.onTap = [tap, i] { tap(i); },
                           .behavior = HitTestBehavior::opaque,
                           .child = Semantics({.label = item.label,
                                               .selected = selected,
                                               .button = true,
                                               .child = Align(Alignment::topCenter(), content)}),
                           .key = Key("root-tab-" + std::to_string(i))}),
          {.radius = kFocusRingRadius, .outset = -kFocusRingInset}, selected)));
    }
    // The pill comes first in the stack and is therefore painted beneath the icons and labels.
    WidgetRef bar = SizedBox({std::nullopt, kBarHeight,
                              Stack({pill, FocusGroup({.child = Row(tabs)})}, {.fit = StackFit::expand})});
    // The coloured box lies outside the safe area, so the surface colour also fills the inset
    // under the bar. The repaint boundary keeps the bar's animations from repainting the pages.
    return RepaintBoundary(
        AnimatedColoredBox(scheme.surface, kColorAnimation, SafeArea(bar, /*top=*/false, /*bottom=*/true)),
        kTabBarLayerKey);
  }

  int currentIndex;
  std::function<void(int)> onTap;
  std::vector<RootTabBarItem> items;
};

// A tab's own stack: its root screen first; a route asked for by name shows the root screen too.
WidgetRef tabNavigator(const GlobalKey& key, std::function<WidgetRef()> root) {
  return Navigator({.home = [root](BuildContext&) { return root(); },
                    .onGenerateRoute =
                        [root](const std::string&) {
                          // The route's name is ignored, so any name leads to the tab's root.
                          return std::make_shared<PageRoute>([root](BuildContext&) { return root(); });
                        },
                    .key = key});
}

}  // namespace

std::unique_ptr<StateBase> RootTabsScreen::createState() const { return std::make_unique<RootTabsScreenState>(); }

void RootTabsScreenState::didChangeDependencies() {
  // Dependencies can change more than once in a state's life; the flag keeps the header image to a
  // single request.
  if (headerPrecached_) return;
  headerPrecached_ = true;
  unawaited(precacheAsset(kHeaderImage, kHeaderImageCacheHeight));
}

void RootTabsScreenState::onTabTapped(int index) {
  if (index == currentIndex_) {
    // The lookup gives null while the tab's navigator is not mounted, and the tap then does
    // nothing.
    if (auto* navigator = navigatorKeys_[std::size_t(index)].currentState<NavigatorState>()) navigator->popUntilFirst();
    return;
  }
  setState([&] { currentIndex_ = index; });
}

Future<bool> RootTabsScreenState::onWillPop() {
  if (auto* navigator = navigatorKeys_[std::size_t(currentIndex_)].currentState<NavigatorState>()) {
    if (navigator->canPop()) {
      // The pop uses up the back request, hence the false. Only the current tab is asked: pages
      // left open in another tab do not hold the shell back.
      navigator->pop();
      return Future<bool>::value(false);
    }
  }
  return Future<bool>::value(true);
}

WidgetRef RootTabsScreenState::build(BuildContext& context) {
  // Built once and handed on unchanged at each later build, so switching tabs does not recreate
  // the navigators. The order must follow kProfileTab, kHomeTab and kSettingsTab, because the
  // position here is the index used everywhere else.
  if (tabs_.empty()) {
    tabs_ = {tabNavigator(navigatorKeys_[kProfileTab], [] { return WidgetRef(ProfileScreen()); }),
             tabNavigator(navigatorKeys_[kHomeTab], [] { return WidgetRef(HomeScreen()); }),
             tabNavigator(navigatorKeys_[kSettingsTab], [] { return WidgetRef(SettingsScreen()); })};
  }
  const AppLocalizations& l10n = AppLocalizations::of(context);
  // Made anew at each build, unlike the pages, so the labels follow a change of language.
  std::vector<RootTabBarItem> items{{Icons::person, l10n.tr("tabs.profile")},
                                    {Icons::home, l10n.tr("tabs.home")},
                                    {Icons::settings, l10n.tr("tabs.settings")}};
  Widgets pages;
  // Every page goes into the stack, hidden ones too, which keeps their state; the scope tells each
  // page whether it is the one shown.
  for (std::size_t i = 0; i < tabs_.size(); ++i) pages.push_back(TabShownScope(int(i) == currentIndex_, tabs_[i]));
  return WillPopScope(
      {.onWillPop = [this] { return onWillPop(); },
       .child = Scaffold(
           {.body = RepaintBoundary(IndexedStack(currentIndex_, std::move(pages), {.fit = StackFit::expand}),
                                    kPagesLayerKey),
            .bottomNavigationBar = RootTabBar(
                currentIndex_, [this](int index) { onTabTapped(index); }, std::move(items))})});
}

}  // namespace app
