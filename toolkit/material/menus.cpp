#include "toolkit/material/menus.h"

#include "toolkit/material/theme.h"

namespace toolkit {

WidgetRef MenuRoute::layoutContent(BuildContext& context, WidgetRef content) {
  const ThemeData& t = Theme::of(context);
  PositionedOptions place{.left = at_.dx, .top = at_.dy};
  if (page_) {
    if (at_.dx > page_->width / 2) {
      place.left.reset();
      place.right = page_->width - at_.dx;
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
                               .constraints = BoxConstraints{112, 280, 0, kInfinity},
                               .child = content,
                               .key = Key("menu")}));
}

}  // namespace toolkit
