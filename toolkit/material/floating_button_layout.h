// The part of a page under its app bar: the body, the floating button at the bottom end with a
// band of its own (the body ends above it, so the button covers nothing of it and a list's last
// row is never beneath it), and a shown message bar at the bottom. The bar lifts the button, and
// the body ends above the lifted button; without a button the bar lies over the body.
#pragma once

#include "toolkit/widgets/basic.h"

namespace toolkit {

class RenderFloatingButtonLayout : public RenderBox {
 public:
  bool hasButton = false;
  bool hasBar = false;

 protected:
  Size performLayout(const BoxConstraints& constraints) override;
};

// Children: the body, the button with its margins (when `button`), the bar with its margins
// (when `bar`).
class FloatingButtonLayout : public MultiChildRenderWidget<RenderFloatingButtonLayout> {
 public:
  FloatingButtonLayout(WidgetRef body, WidgetRef button, WidgetRef bar);
  void configure(RenderFloatingButtonLayout& r) const override {
    r.hasButton = hasButton;
    r.hasBar = hasBar;
  }
  bool hasButton;
  bool hasBar;
};

}  // namespace toolkit
