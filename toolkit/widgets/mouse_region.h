#pragma once

#include <functional>

#include "toolkit/widgets/basic.h"

namespace toolkit {

// The pointer shape the embedding shows over a region.
enum class MouseCursor { basic, click, text, forbidden };

struct MouseRegionCallbacks {
  std::function<void(const PointerEvent&)> onEnter;
  std::function<void(const PointerEvent&)> onExit;
  std::function<void(const PointerEvent&)> onHover;  // every pointer move inside, pressed or not
  std::optional<MouseCursor> cursor;
  bool opaque = true;  // regions behind this one (in a Stack) do not count as hovered
};

// Tells the binding which hover callbacks lie at a point. Dropped from the binding's hover set
// when destroyed, so no callback reaches a gone region.
class RenderMouseRegion : public RenderBox {
 public:
  ~RenderMouseRegion() override;
  MouseRegionCallbacks callbacks;
  bool hitTest(HitTestResult& result, Offset position) override;
};

struct MouseRegionOptions {
  std::function<void(const PointerEvent&)> onEnter;
  std::function<void(const PointerEvent&)> onExit;
  std::function<void(const PointerEvent&)> onHover;
  std::optional<MouseCursor> cursor;
  bool opaque = true;
  WidgetRef child;
  Key key;
};

// Hover callbacks for a mouse over its area: onEnter when the pointer comes in (or content
// moves under a resting pointer), onExit when it leaves it or the surface.
class MouseRegion : public SingleChildRenderWidget<RenderMouseRegion> {
 public:
  explicit MouseRegion(MouseRegionOptions o) : SingleChildRenderWidget(o.child, o.key), options(std::move(o)) {}
  void configure(RenderMouseRegion& r) const override {
    r.callbacks = {options.onEnter, options.onExit, options.onHover, options.cursor, options.opaque};
  }
  MouseRegionOptions options;
};

}  // namespace toolkit
