/*
 * Carries layout, painting and hit testing down the tree of boxes, and carries marks up it.
 * layout() stores constraints and size; paint, hitTest and localToGlobal then work from the sizes
 * and the offsets in parentData. Changes made between frames travel the other way: layout marks
 * climb to the root so that layoutMarkedInPlace can find its way down, while paint marks stop at
 * the nearest repaint boundary.
 */
#include "toolkit/rendering/render_box.h"

#include <algorithm>
#include <utility>

namespace toolkit {

RenderBox::~RenderBox() {
  if (parent_) {
    parent_->markNeedsPaint();
    std::erase(parent_->children_, this);
  }
  for (RenderBox* c : children_) {
    // A child may have been given to another parent meanwhile; its link must then stay.
    if (c->parent_ == this) c->parent_ = nullptr;
  }
}

void RenderBox::layout(const BoxConstraints& constraints) {
  needsLayoutInPlace_ = false;
  childNeedsLayoutInPlace_ = false;
  // Compared before the stored constraints are overwritten; a first layout counts as a change.
  const bool sameConstraints = laidOut_ && constraints == constraints_;
  const Size before = size_;
  constraints_ = constraints;
  size_ = constraints.constrain(performLayout(constraints));
  laidOut_ = true;
  if (!sameConstraints || !(size_ == before)) markNeedsPaint();
  notePlacedChildren();
}

void RenderBox::markNeedsLayoutInPlace() {
  needsLayoutInPlace_ = true;
  // Up to the root every time: a box marked while its subtree stood apart from the tree (a tile
  // moved in a lazy grid) keeps its mark when it is put back, and a walk that stopped there would
  // never reach the root.
  for (RenderBox* p = parent_; p != nullptr; p = p->parent_) p->childNeedsLayoutInPlace_ = true;
}

bool RenderBox::layoutMarkedInPlace() {
  if (needsLayoutInPlace_ && laidOut_) {
    const Size before = size_;
    layout(constraints_);
    return size_ == before;
  }
  // Clearing the mark on the way down lets later walks skip a subtree with nothing marked in it.
  if (!std::exchange(childNeedsLayoutInPlace_, false)) return true;
  for (RenderBox* c : children_) {
    if (!c->layoutMarkedInPlace()) return false;
  }
  return true;
}

void RenderBox::notePlacedChildren() {
  for (RenderBox* c : children_) {
    // placedOffset starts out unset, so a first placement counts as a move too.
    if (c->parentData.placedOffset != c->parentData.offset) {
      c->parentData.placedOffset = c->parentData.offset;
      markNeedsPaint();
    }
  }
}

void RenderBox::markNeedsPaint() {
  RenderBox* box = this;
  while (!box->repaintBoundary_ && box->parent_ != nullptr) box = box->parent_;
  box->paintDirty_ = true;  // a boundary's, or the root's: something outside every boundary changed
}

Size RenderBox::performLayout(const BoxConstraints& constraints) {
  Size biggest{0, 0};
  for (RenderBox* c : children_) {
    c->layout(constraints);
    c->parentData.offset = {};
    biggest = {std::max(biggest.width, c->size().width), std::max(biggest.height, c->size().height)};
  }
  return children_.empty() ? constraints.smallest() : biggest;
}

void RenderBox::paint(Canvas& canvas, Offset offset) { paintChildren(canvas, offset); }

void RenderBox::paintChildren(Canvas& canvas, Offset offset) {
  for (RenderBox* c : children_) {
    if (isChildVisible(c)) c->paint(canvas, offset + c->parentData.offset);
  }
}

bool RenderBox::hitTest(HitTestResult& result, Offset position) {
  if (!size_.contains(position)) return false;
  if (hitTestChildren(result, position) || hitTestSelf(position)) {
    result.add(this, position);
    return true;
  }
  return false;
}

bool RenderBox::hitTestChildren(HitTestResult& result, Offset position) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    RenderBox* c = *it;
    if (!isChildVisible(c)) continue;
    // Undoes the parent's placing: with an offset of 10 and a scale of 0.5, position 30 is the
    // child's own 40. localToGlobal turns that 40 back into 30.
    Offset local = (position - c->parentData.offset) * (1 / childScale());
    if (c->hitTest(result, local)) return true;
  }
  return false;
}

void RenderBox::setChildren(std::vector<RenderBox*> children) {
  // Old children are detached first and new ones attached last, so a child in both lists ends up
  // with this parent.
  for (RenderBox* c : children_) {
    if (c->parent_ == this) c->parent_ = nullptr;
  }
  if (children != children_) markNeedsPaint();
  children_ = std::move(children);
  for (RenderBox* c : children_) c->parent_ = this;
}

Offset RenderBox::localToGlobal(Offset local) const {
  Offset p = local;
  const RenderBox* node = this;
  while (node->parent_) {
    p = node->parentData.offset + p * node->parent_->childScale();
    node = node->parent_;
  }
  return p;
}

}  // namespace toolkit
