#include "toolkit/material/menus.h"

#include "toolkit/material/theme.h"

namespace toolkit {

WidgetRef MenuRoute::layoutContent(BuildContext& context, WidgetRef content) {
  const ThemeData& t = Theme::of(context);
  return Positioned({.left = at_.dx, .top = at_.dy},
                    Container({.decoration = BoxDecoration{.color = t.colorScheme.surface,
                                                           .borderRadius = BorderRadius::circular(4),
                                                           .boxShadow = {BoxShadow{.offset = {0, 2}, .blurRadius = 6}}},
                               .constraints = BoxConstraints{112, 280, 0, kInfinity},
                               .child = content,
                               .key = Key("menu")}));
}

}  // namespace toolkit
