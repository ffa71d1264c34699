/*
 * Places a menu's content at its opening point and, when the page size is known, flips it towards
 * the side with room.
 */
#include "toolkit/material/menus.h"

#include "toolkit/material/theme.h"

namespace toolkit {

namespace {
constexpr double kMenuMaxWidth = 280;
}  // namespace

WidgetRef MenuRoute::layoutContent(BuildContext& context, WidgetRef content) {
  const ThemeData& t = Theme::of(context);
  PositionedOptions place{.left = at_.dx, .top = at_.dy};
  if (page_) {
    // Leftwards when the widest menu would pass the page's right edge, within the page.
    if (at_.dx + kMenuMaxWidth > page_->width) {
      // On a page 800 wide, opening at 600 could reach 880, so the menu is anchored by right = 200
      // instead. Left of 280 a leftward menu might not fit either, so it sits against the right
      // edge.
      place.left.reset();
      place.right = at_.dx >= kMenuMaxWidth ? page_->width - at_.dx : 0.0;
    }
    if (at_.dy > page_->height / 2) {
      place.top.reset();
      place.bottom = page_->height - at_.dy;
    }
  }
  return Positioned(place,
                    Container({.decoration = BoxDecoration{.color = t.colorScheme.surface,
                                                           .borderRadius = BorderRadius::circular(4),
                                                           .boxShadow = {BoxShadow{.offset = {0, 2}, .blurRadius = 6}}},
                               .constraints = BoxConstraints{112, kMenuMaxWidth, 0, kInfinity},
                               .child = content,
                               .key = Key("menu")}));
}

}  // namespace toolkit
