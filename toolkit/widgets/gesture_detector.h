#pragma once

#include "toolkit/widgets/basic.h"

namespace toolkit {

struct GestureDetectorOptions {
  std::function<void()> onTap;
  std::function<void(Offset globalPosition)> onTapUp;
  std::function<void()> onLongPress;
  std::function<void(const DragDetails&)> onDragStart;
  std::function<void(const DragDetails&)> onDragUpdate;
  std::function<void(const DragDetails&)> onDragEnd;
  std::optional<Axis> dragAxis;
  std::function<bool(Offset)> onScroll;  // false: not taken, the wheel goes on outwards
  std::function<void(Offset globalPosition)> onPointerDown;
  std::function<void(Offset globalPosition)> onSecondaryTapUp;
  std::optional<double> dragSlop;
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  WidgetRef child;
  Key key;
};

// Taps, long presses and drags on its child. Among nested detectors the innermost one that
// wants a gesture gets it; a detector without an onTap lets taps through to outer ones.
class GestureDetector : public SingleChildRenderWidget<RenderPointerListener> {
 public:
  explicit GestureDetector(GestureDetectorOptions o) : SingleChildRenderWidget(o.child, o.key), options(std::move(o)) {}
  void configure(RenderPointerListener& r) const override {
    r.gestures = {.onTap = options.onTap,
                  .onTapUp = options.onTapUp,
                  .onLongPress = options.onLongPress,
                  .onDragStart = options.onDragStart,
                  .onDragUpdate = options.onDragUpdate,
                  .onDragEnd = options.onDragEnd,
                  .dragAxis = options.dragAxis,
                  .onScroll = options.onScroll,
                  .onPointerDown = options.onPointerDown,
                  .onSecondaryTapUp = options.onSecondaryTapUp,
                  .dragSlop = options.dragSlop};
    r.behavior = options.child ? options.behavior : HitTestBehavior::opaque;
  }
  GestureDetectorOptions options;
};

}  // namespace toolkit
