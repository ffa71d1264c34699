/*
 * Lays out the side widgets first, because the title may only use the width they leave. The title
 * is then centred on the whole bar and shifted just enough to clear its neighbours. All children
 * are centred vertically.
 */
#include "toolkit/material/app_bar_layout.h"

#include <algorithm>

namespace toolkit {

// A missing title becomes an empty box; otherwise the trailing widget would be taken for the
// title, as children are told apart by position.
ToolbarLayout::ToolbarLayout(WidgetRef leading, WidgetRef middle, WidgetRef trailing, bool centerMiddle)
    : MultiChildRenderWidget(presentWidgets({leading, middle ? middle : SizedBox::shrink(), trailing})),
      hasLeading(bool(leading)),
      hasTrailing(bool(trailing)),
      centerMiddle(centerMiddle) {}

Size RenderToolbar::performLayout(const BoxConstraints& constraints) {
  const Size size = constraints.biggest();
  const auto& kids = children();
  std::size_t next = 0;
  RenderBox* leading = hasLeading && next < kids.size() ? kids[next++] : nullptr;
  RenderBox* middle = next < kids.size() ? kids[next++] : nullptr;
  RenderBox* trailing = hasTrailing && next < kids.size() ? kids[next++] : nullptr;
  const BoxConstraints loose{0, size.width, 0, size.height};

  double leadingWidth = 0, trailingWidth = 0;
  if (leading) {
    leading->layout(loose);
    leadingWidth = leading->size().width;
    leading->parentData.offset = {0, (size.height - leading->size().height) / 2};
  }
  if (trailing) {
    trailing->layout(loose);
    trailingWidth = trailing->size().width;
    trailing->parentData.offset = {size.width - trailingWidth, (size.height - trailing->size().height) / 2};
  }
  if (middle) {
    const double startMargin = leadingWidth + middleSpacing;
    const double room = std::max(0.0, size.width - startMargin - trailingWidth - middleSpacing);
    middle->layout({0, room, 0, size.height});
    const double width = middle->size().width;
    double start = startMargin;
    if (centerMiddle) {
      start = (size.width - width) / 2;
      // For a bar of 400, leading 56, trailing 100 and spacing 16, a title 200 wide would start at
      // 100 and end at 300, past the limit of 284, so it moves to 84. The start margin is applied
      // last and wins.
      if (start + width > size.width - trailingWidth - middleSpacing)
        start = size.width - trailingWidth - middleSpacing - width;
      start = std::max(start, startMargin);
    }
    middle->parentData.offset = {start, (size.height - middle->size().height) / 2};
  }
  return size;
}

}  // namespace toolkit
