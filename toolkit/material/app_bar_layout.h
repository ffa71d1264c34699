// The app bar's row: a leading widget, the title and the actions, with the title centred on
// the whole bar (not between its neighbours) as far as they leave room.
#pragma once

#include "toolkit/widgets/basic.h"

namespace toolkit {

class RenderToolbar : public RenderBox {
 public:
  bool hasLeading = false;
  bool hasTrailing = false;
  bool centerMiddle = true;
  double middleSpacing = 16;

 protected:
  Size performLayout(const BoxConstraints& constraints) override;
};

// Children: the leading widget (when `hasLeading`), the title, the actions (when `hasTrailing`).
class ToolbarLayout : public MultiChildRenderWidget<RenderToolbar> {
 public:
  ToolbarLayout(WidgetRef leading, WidgetRef middle, WidgetRef trailing, bool centerMiddle);
  void configure(RenderToolbar& r) const override {
    r.hasLeading = hasLeading;
    r.hasTrailing = hasTrailing;
    r.centerMiddle = centerMiddle;
  }
  bool hasLeading;
  bool hasTrailing;
  bool centerMiddle;
};

}  // namespace toolkit
