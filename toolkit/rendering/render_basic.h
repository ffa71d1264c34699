#pragma once

#include <functional>
#include <optional>
#include <string>

#include "toolkit/rendering/render_box.h"

namespace toolkit {

// SizedBox and ConstrainedBox: the child gets `additional` kept within the incoming constraints.
class RenderConstrainedBox : public RenderBox {
 public:
  BoxConstraints additional;
 protected:
  Size performLayout(const BoxConstraints& constraints) override;
};

class RenderPadding : public RenderBox {
 public:
  EdgeInsets padding;
 protected:
  Size performLayout(const BoxConstraints& constraints) override;
};

// Center and Align: as big as allowed (or the child times a factor), the child placed inside.
class RenderAlign : public RenderBox {
 public:
  Alignment alignment;
  std::optional<double> widthFactor, heightFactor;
 protected:
  Size performLayout(const BoxConstraints& constraints) override;
};

// FractionallySizedBox: the child gets a share of the space offered (a tight size along each
// axis with a factor), placed by the alignment.
class RenderFractionallySizedBox : public RenderBox {
 public:
  std::optional<double> widthFactor, heightFactor;
  Alignment alignment;
 protected:
  Size performLayout(const BoxConstraints& constraints) override;
};

class RenderOpacity : public RenderBox {
 public:
  double opacity = 1;
  void paint(Canvas& canvas, Offset offset) override;
};

class RenderClip : public RenderBox {
 public:
  BorderRadius radius;  // zero: a rectangle
  bool oval = false;
  void paint(Canvas& canvas, Offset offset) override;
};

class RenderDecoratedBox : public RenderBox {
 public:
  BoxDecoration decoration;
  void paint(Canvas& canvas, Offset offset) override;
  bool hitTestSelf(Offset) override { return decoration.color || decoration.gradient; }
};

enum class BoxFit { contain, scaleDown, fill, cover };

// FittedBox: the child at its natural size, scaled to fit (scaleDown: only ever smaller).
class RenderFittedBox : public RenderBox {
 public:
  BoxFit fit = BoxFit::contain;
  Alignment alignment;
  void paint(Canvas& canvas, Offset offset) override;
  double childScale() const override { return scale_; }
 protected:
  Size performLayout(const BoxConstraints& constraints) override;
 private:
  double scale_ = 1;
};

// Paints through a callback, under its child (or over it with `foreground`).
class RenderCustomPaint : public RenderBox {
 public:
  std::function<void(Canvas&, Size)> painter;
  bool foreground = false;
  Size preferredSize;
  void paint(Canvas& canvas, Offset offset) override;
 protected:
  Size performLayout(const BoxConstraints& constraints) override;
};

enum class HitTestBehavior { deferToChild, opaque, translucent };

struct DragDetails {
  Offset globalPosition;
  Offset delta;  // since the last update
};

// What a gesture target wants; the widget layer decides which target wins a gesture.
struct GestureCallbacks {
  std::function<void()> onTap;
  std::function<void(Offset globalPosition)> onTapUp;  // a tap, with where it ended; before onTap
  std::function<void()> onLongPress;
  std::function<void(const DragDetails&)> onDragStart;
  std::function<void(const DragDetails&)> onDragUpdate;
  std::function<void(const DragDetails&)> onDragEnd;
  std::optional<Axis> dragAxis;  // set: only drags mostly along this axis
  // Mouse wheel; false passes the wheel on to the listeners around this one.
  std::function<bool(Offset delta)> onScroll;
  // Every press on this target, as it happens and whatever gesture it becomes.
  std::function<void(Offset globalPosition)> onPointerDown;
  // A click of the secondary (right) button, where it was released.
  std::function<void(Offset globalPosition)> onSecondaryTapUp;
  // How far a press moves before it becomes this target's drag; none: as far as a finger's
  // (a mouse that selects text starts at once).
  std::optional<double> dragSlop;
  bool hasTap() const { return onTap || onTapUp; }
  bool hasDrag() const { return onDragStart || onDragUpdate || onDragEnd; }
};

// A gesture target in the hit path.
class RenderPointerListener : public RenderBox {
 public:
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  GestureCallbacks gestures;
  bool hitTest(HitTestResult& result, Offset position) override;
};

// ignoring: neither it nor its subtree is hit. absorbing: it is hit, its subtree is not (a barrier).
class RenderIgnorePointer : public RenderBox {
 public:
  bool ignoring = true;
  bool absorbing = false;
  bool hitTest(HitTestResult& result, Offset position) override;
};

class RenderImage : public RenderBox {
 public:
  ImageRef image;
  std::optional<double> width, height;
  double opacity = 1;
  void paint(Canvas& canvas, Offset offset) override;
  bool hitTestSelf(Offset) override { return true; }
 protected:
  Size performLayout(const BoxConstraints& constraints) override;
};

class RenderParagraph : public RenderBox {
 public:
  std::string text;
  TextStyle style;
  int maxLines = 0;
  TextOverflow overflow = TextOverflow::clip;
  TextAlign align = TextAlign::left;
  bool softWrap = true;
  double minFontScale = 1;  // below 1: shrinks before taking another line
  const TextLayout& textLayout() const { return fitted_ ? *fitted_ : layout_.layout(); }
  bool hitTestSelf(Offset) override { return true; }
  void paint(Canvas& canvas, Offset offset) override;
 protected:
  Size performLayout(const BoxConstraints& constraints) override;
 private:
  TextLayout fittedLayout(const TextShaper& shaper, double maxWidth) const;
  TextLayoutMemo layout_;
  std::optional<TextLayout> fitted_;  // the layout of a text that shrinks to fit
};

}  // namespace toolkit
