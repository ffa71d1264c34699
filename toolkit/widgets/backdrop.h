// A backdrop and the sources that paint beneath its child (see render_backdrop.h).
#pragma once

#include <functional>

#include "toolkit/rendering/render_backdrop.h"
#include "toolkit/widgets/basic.h"

namespace toolkit {

class Backdrop : public SingleChildRenderWidget<RenderBackdrop> {
 public:
  explicit Backdrop(WidgetRef child, Key key = {}) : SingleChildRenderWidget(std::move(child), std::move(key)) {}
  void configure(RenderBackdrop&) const override {}
};

// `painter` paints in the coordinates of this widget's box, beneath the nearest Backdrop's child.
class BackdropSource : public SingleChildRenderWidget<RenderBackdropSource> {
 public:
  BackdropSource(std::function<void(Canvas&, Size)> painter, WidgetRef child, Key key = {})
      : SingleChildRenderWidget(std::move(child), std::move(key)), painter(std::move(painter)) {}
  void configure(RenderBackdropSource& r) const override {
    r.painter = painter;
    r.markBackdropNeedsPaint();
  }
  std::function<void(Canvas&, Size)> painter;
};

}  // namespace toolkit
