#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "toolkit/rendering/canvas.h"
#include "toolkit/rendering/geometry.h"

namespace toolkit {

class RenderBox;

// hover: a move with no button pressed; exit: the pointer left the surface.
enum class PointerPhase { down, move, up, cancel, hover, scroll, exit };

struct PointerEvent {
  PointerPhase phase = PointerPhase::down;
  Offset position;  // global
  Offset delta;     // move and scroll: the change
  int pointer = 1;
};

struct HitTestEntry {
  RenderBox* target;
  Offset local;
};

// Hit targets from the deepest outwards.
struct HitTestResult {
  std::vector<HitTestEntry> path;
  void add(RenderBox* target, Offset local) { path.push_back({target, local}); }
};

// How a parent placed a child, and what the child asks of its parent.
struct ParentData {
  Offset offset;
  int flex = 0;
  bool tightFit = true;  // Expanded: tight; Flexible: loose
  // Stack positioning; unset sides are free.
  std::optional<double> left, top, right, bottom, width, height;
  bool isPositioned() const { return left || top || right || bottom || width || height; }
  // Where the parent had placed the child when it last looked (paint caching).
  std::optional<Offset> placedOffset;
};

// A box in the layout tree. Children are owned elsewhere (by the widget layer); a render
// object only points at them. Layout runs top-down every frame: layout() stores the
// constraints and the size performLayout returns.
//
// Painting may be cached by repaint boundaries (RenderRepaintBoundary): a boundary keeps what
// its subtree painted and plays it back until a box inside calls markNeedsPaint(). A new
// configuration from the widget layer, other constraints or size, moved or changed children
// mark a box by themselves; a box whose paint reads any other state that changes (a scroll
// offset kept inside it, a model it shares) marks itself when that state changes.
class RenderBox {
 public:
  RenderBox() = default;
  RenderBox(const RenderBox&) = delete;
  RenderBox& operator=(const RenderBox&) = delete;
  // Leaves its parent's child list, so a parent never points at a destroyed child.
  virtual ~RenderBox();

  void layout(const BoxConstraints& constraints);
  // Only what lies inside this box moved (a scroll view's offset): the next frame may lay out this
  // box alone, with the constraints it had, instead of the whole tree.
  void markNeedsLayoutInPlace();
  // Lays out again the boxes marked so, in this subtree; false when one came out another size
  // (the tree around it must be laid out then).
  bool layoutMarkedInPlace();
  // What this box paints has changed: the nearest repaint boundary at or above it paints its
  // subtree again on its next paint (without one, the root of the tree notes the change).
  void markNeedsPaint();
  bool isRepaintBoundary() const { return repaintBoundary_; }
  const Size& size() const { return size_; }
  const BoxConstraints& constraints() const { return constraints_; }
  bool hasSize() const { return laidOut_; }

  virtual void paint(Canvas& canvas, Offset offset);
  // `position` is local to this box.
  virtual bool hitTest(HitTestResult& result, Offset position);
  virtual bool hitTestSelf(Offset) { return false; }
  virtual void handleEvent(const PointerEvent&, const HitTestEntry&) {}

  // Children in paint order (hit testing goes the other way).
  void setChildren(std::vector<RenderBox*> children);
  const std::vector<RenderBox*>& children() const { return children_; }
  RenderBox* child() const { return children_.empty() ? nullptr : children_.front(); }
  RenderBox* parent() const { return parent_; }
  ParentData parentData;

  // Position of a local point in the root's coordinates (offsets and scrolling only).
  Offset localToGlobal(Offset local = {}) const;
  Rect globalRect() const { return Rect::fromOffsetSize(localToGlobal(), size_); }
  // Whether the child's area may be hit or painted (an IndexedStack shows one child).
  virtual bool isChildVisible(const RenderBox*) const { return true; }
  // A transform this box applies to its children on top of their offsets.
  virtual double childScale() const { return 1; }

 protected:
  virtual Size performLayout(const BoxConstraints& constraints);
  void setSize(Size size) {
    size_ = size;
    laidOut_ = true;
  }
  void paintChildren(Canvas& canvas, Offset offset);
  bool hitTestChildren(HitTestResult& result, Offset position);
  // Marks this box when a child was placed elsewhere than when it last looked (for boxes
  // whose children are laid out outside layout()).
  void notePlacedChildren();
  void setRepaintBoundary() { repaintBoundary_ = true; }
  // For boundaries: whether the kept picture is out of date; for the root of a tree: whether what
  // it paints outside every boundary changed.
  bool paintDirty() const { return paintDirty_; }
  void clearPaintDirty() { paintDirty_ = false; }

 private:
  std::vector<RenderBox*> children_;
  RenderBox* parent_ = nullptr;
  BoxConstraints constraints_;
  Size size_;
  bool laidOut_ = false;
  bool repaintBoundary_ = false;
  bool paintDirty_ = true;
  bool needsLayoutInPlace_ = false;
  bool childNeedsLayoutInPlace_ = false;  // a box below is marked: the walk goes down here
};

}  // namespace toolkit
