/*
 * Lays out scrollable content as a sequence of slivers and paints those that reach the window. The
 * viewport hands each sliver the scroll offset relative to that sliver's start, and adds up the
 * returned extents to find how far it can scroll. Lists and grids use those constraints to ask
 * their manager only for children near the visible range, then release the rest. If the offset
 * turns out to be beyond the content, it is clamped and the slivers are laid out again.
 */
#include "toolkit/rendering/render_viewport.h"

#include <cmath>

namespace toolkit {

namespace {
Offset along(Axis axis, double main, double cross) {
  return axis == Axis::horizontal ? Offset{main, cross} : Offset{cross, main};
}
// Children fill the cross axis; across an unbounded one they take their own size.
BoxConstraints crossTight(Axis axis, double cross) {
  const double least = std::isinf(cross) ? 0 : cross;
  return axis == Axis::vertical ? BoxConstraints{least, cross, 0, kInfinity} : BoxConstraints{0, kInfinity, least, cross};
}
}  // namespace

bool RenderSliver::isChildOnScreen(const RenderBox* child) const {
  const SliverConstraints& c = lastConstraints_;
  // A child's offset counts from the start of the sliver, so it is compared with the scrolled
  // window, not with zero.
  double start = c.axis == Axis::vertical ? child->parentData.offset.dy : child->parentData.offset.dx;
  double extent = child->size().along(c.axis);
  return start < c.scrollOffset + c.viewportExtent && start + extent > c.scrollOffset;
}

bool RenderViewport::isChildOnScreen(const RenderBox* sliver) const {
  double start = axis == Axis::vertical ? sliver->parentData.offset.dy : sliver->parentData.offset.dx;
  // Sliver offsets already have the scroll subtracted by layoutSlivers, so here the window starts
  // at 0.
  return start < viewportExtent() && start + sliver->size().along(axis) > 0;
}

double RenderSliverToBoxAdapter::layoutSliver(const SliverConstraints& c) {
  double extent = 0;
  if (RenderBox* ch = child()) {
    ch->layout(crossTight(c.axis, c.crossAxisExtent));
    ch->parentData.offset = {};
    extent = ch->size().along(c.axis);
  }
  placeSliver(c.axis, c.crossAxisExtent, extent);
  return extent;
}

double RenderSliverPadding::layoutSliver(const SliverConstraints& c) {
  bool vertical = c.axis == Axis::vertical;
  double before = vertical ? padding.top : padding.left;
  double after = vertical ? padding.bottom : padding.right;
  double crossBefore = vertical ? padding.left : padding.top;
  double crossPad = vertical ? padding.horizontal() : padding.vertical();
  double extent = before + after;
  if (auto* s = dynamic_cast<RenderSliver*>(child())) {
    SliverConstraints inner = c;
    // The inner sliver begins after the leading padding: with 20 before it, a scroll of 50 is 30
    // for the child. The value is negative while that padding is still in view.
    inner.scrollOffset = c.scrollOffset - before;
    inner.crossAxisExtent = std::max(0.0, c.crossAxisExtent - crossPad);
    extent += s->layoutAs(inner);
    s->parentData.offset = along(c.axis, before, crossBefore);
  }
  placeSliver(c.axis, c.crossAxisExtent, extent, crossPad - crossBefore);
  return extent;
}

double RenderSliverList::layoutSliver(const SliverConstraints& c) {
  int count = manager ? manager->childCount() : 0;
  // An extent of -1 means not measured yet. Resizing keeps the extents already known and marks
  // only added items as unknown.
  measured_.resize(std::size_t(count), -1);
  double start = c.visibleStart(), end = c.visibleEnd();
  std::vector<RenderBox*> kids;
  int first = -1, last = -1;
  double pos = 0;
  auto measure = [&](int i) {
    RenderBox* ch = manager->childAt(i);
    ch->layout(itemExtent ? (c.axis == Axis::vertical ? BoxConstraints{c.crossAxisExtent, c.crossAxisExtent, *itemExtent, *itemExtent}
                                                      : BoxConstraints{*itemExtent, *itemExtent, c.crossAxisExtent, c.crossAxisExtent})
                          : crossTight(c.axis, c.crossAxisExtent));
    measured_[std::size_t(i)] = ch->size().along(c.axis);
    return ch;
  };
  if (itemExtent) {
    double e = std::max(*itemExtent, 1e-9);
    // The range is half-open. With items of 50, a start of 120 and an end of 330, first is 2 and
    // last is 7, so items 2 to 6 are built without measuring earlier ones.
    first = std::min(count, int(std::floor(start / e)));
    last = std::min(count, int(std::ceil(end / e)));
    for (int i = first; i < last; ++i) {
      RenderBox* ch = measure(i);
      ch->parentData.offset = along(c.axis, i * *itemExtent, 0);
      kids.push_back(ch);
    }
    pos = count * *itemExtent;
  } else {
    int i = 0;
    // Known extents up to the start are skipped without building.
    for (; i < count; ++i) {
      double e = measured_[std::size_t(i)];
      // An unknown extent ends the skipping, because the position of everything after it depends
      // on it.
      if (e < 0) break;
      if (pos + e > start) break;
      pos += e;
    }
    first = i;
    for (; i < count && pos < end; ++i) {
      RenderBox* ch = measure(i);
      // This child had to be built to learn its extent but ends before the visible start. It is
      // left out of kids, and moving first past it lets releaseExcept drop it; the extent stays in
      // measured_ for the next layout.
      if (pos + ch->size().along(c.axis) <= start) {
        pos += ch->size().along(c.axis);
        first = i + 1;
        continue;
      }
      ch->parentData.offset = along(c.axis, pos, 0);
      kids.push_back(ch);
      pos += ch->size().along(c.axis);
    }
    last = i;
    double known = 0;
    int knownCount = 0;
    for (double e : measured_) {
      if (e >= 0) {
        known += e;
        ++knownCount;
      }
    }
    double average = knownCount ? known / knownCount : 0;
    // Items not measured yet count with the average of the known ones: if three of ten total 120,
    // the other seven add 40 each. The reported extent can therefore change as more items are
    // measured.
    for (; i < count; ++i) pos += measured_[std::size_t(i)] >= 0 ? measured_[std::size_t(i)] : average;
  }
  if (first < 0) first = last = 0;
  if (manager) manager->releaseExcept(first, last);
  range_ = {first, last};
  setChildren(std::move(kids));
  placeSliver(c.axis, c.crossAxisExtent, pos);
  return pos;
}

GridLayout MaxCrossAxisExtentGrid::layoutFor(double crossAxisExtent) const {
  GridLayout g;
  g.mainSpacing = mainAxisSpacing;
  g.crossSpacing = crossAxisSpacing;
  // For an extent of 500, a maximum of 150 and spacing 10, 500 / 160 rounds up to 4 columns. The
  // three gaps leave 470, so each cell is 117.5 across.
  g.crossAxisCount = std::max(1, int(std::ceil(crossAxisExtent / (maxCrossAxisExtent + crossAxisSpacing))));
  double usable = std::max(0.0, crossAxisExtent - crossAxisSpacing * (g.crossAxisCount - 1));
  g.cellCross = usable / g.crossAxisCount;
  // The aspect ratio is cross size over main size; an explicit mainAxisExtent overrides it.
  g.cellMain = mainAxisExtent ? *mainAxisExtent : g.cellCross / childAspectRatio;
  return g;
}

Offset GridLayout::cellOffset(Axis axis, int index) const {
  // Cells fill row by row: with 3 columns, index 7 is in row 2, column 1, both counted from 0.
  int row = index / crossAxisCount, col = index % crossAxisCount;
  return along(axis, row * stride(), col * (cellCross + crossSpacing));
}

double GridLayout::extentFor(int count) const {
  // Rounds up so a partly filled row counts: 7 cells in 3 columns make 3 rows. No spacing follows
  // the last row, so one mainSpacing is taken off.
  int rows = (count + crossAxisCount - 1) / crossAxisCount;
  return rows == 0 ? 0 : rows * stride() - mainSpacing;
}

double RenderSliverGrid::layoutSliver(const SliverConstraints& c) {
  int count = manager ? manager->childCount() : 0;
  layout_ = delegate.layoutFor(c.crossAxisExtent);
  double stride = std::max(layout_.stride(), 1e-9);
  int firstRow = int(std::floor(c.visibleStart() / stride));
  int endRow = int(std::ceil(c.visibleEnd() / stride));
  // Whole rows are built; the limit by count covers a last row that is not full. Without a manager
  // count is 0, so the loop never dereferences it.
  int first = std::min(count, firstRow * layout_.crossAxisCount);
  int last = std::min(count, endRow * layout_.crossAxisCount);
  std::vector<RenderBox*> kids;
  Size cell = Size::fromAxes(c.axis, layout_.cellMain, layout_.cellCross);
  for (int i = first; i < last; ++i) {
    RenderBox* ch = manager->childAt(i);
    ch->layout(BoxConstraints::tight(cell));
    ch->parentData.offset = layout_.cellOffset(c.axis, i);
    kids.push_back(ch);
  }
  if (manager) manager->releaseExcept(first, last);
  range_ = {first, last};
  setChildren(std::move(kids));
  double extent = layout_.extentFor(count);
  placeSliver(c.axis, c.crossAxisExtent, extent);
  return extent;
}

double RenderViewport::layoutSlivers(double mainExtent, double crossExtent) {
  double start = 0;
  for (RenderBox* child : children()) {
    auto* sliver = dynamic_cast<RenderSliver*>(child);
    if (!sliver) continue;
    // With offset 300 and a first sliver 200 long, the second gets a scroll offset of 100 and is
    // placed at -100, which is the same distance seen from the other side.
    SliverConstraints sc{axis, offset - start, mainExtent, crossExtent, cacheExtent};
    double extent = sliver->layoutAs(sc);
    sliver->parentData.offset = along(axis, start - offset, 0);
    start += extent;
  }
  return start;
}

Size RenderViewport::performLayout(const BoxConstraints& constraints) {
  Size size = constraints.biggest();
  bool bounded = axis == Axis::vertical ? constraints.hasBoundedHeight() : constraints.hasBoundedWidth();
  double cross = size.across(axis);
  double main = bounded ? size.along(axis) : 0;
  if (std::isinf(cross)) {
    // An unbounded cross axis (a horizontal list in a vertical one): as wide as the content.
    layoutSlivers(bounded ? main : kInfinity, cross);
    cross = 0;
    for (RenderBox* child : children()) cross = std::max(cross, child->size().across(axis));
    cross = axis == Axis::vertical ? constraints.constrainWidth(cross) : constraints.constrainHeight(cross);
  }
  // When the cross axis was unbounded, this second pass gives the slivers the finite cross size
  // just found.
  double total = layoutSlivers(bounded ? main : kInfinity, cross);
  if (!bounded) {
    main = total;  // shrink-wrapping inside an unbounded parent
  } else if (shrinkWrap) {
    main = std::clamp(total, axis == Axis::vertical ? constraints.minHeight : constraints.minWidth, main);
  }
  maxScroll_ = std::max(0.0, total - main);
  double clamped = std::clamp(offset, 0.0, maxScroll_);
  // The offset can lie past the end, for example after the content shrank. The slivers were then
  // laid out for the wrong window, so they run again with the clamped offset, and the total is
  // taken anew because list estimates may have changed.
  if (clamped != offset) {
    offset = clamped;
    total = layoutSlivers(main, cross);
    maxScroll_ = std::max(0.0, total - main);
  }
  Size result = constraints.constrain(Size::fromAxes(axis, main, cross));
  // The size is stored before onMetrics runs, so a callback that reads this box's size gets the
  // new one.
  setSize(result);
  if (onMetrics) onMetrics(offset, maxScroll_, result.along(axis));
  return result;
}

void RenderViewport::paint(Canvas& canvas, Offset at) {
  canvas.save();
  canvas.clipRect(Rect::fromOffsetSize(at, size()));
  Rect window = Rect::fromOffsetSize({}, size());
  for (RenderBox* c : children()) {
    Rect area = Rect::fromOffsetSize(c->parentData.offset, c->size());
    // Slivers outside the window are skipped, but one with no extent along the axis is painted
    // whatever the overlap test says.
    if (area.overlaps(window) || c->size().along(axis) == 0) c->paint(canvas, at + c->parentData.offset);
  }
  canvas.restore();
}

}  // namespace toolkit
