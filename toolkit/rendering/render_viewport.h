#pragma once

#include <algorithm>
#include <cmath>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "toolkit/rendering/render_box.h"

namespace toolkit {

// What a sliver learns from its viewport: how far the viewport's start lies past the sliver's
// own start, and how much of the viewport (plus the cache margin) there is to fill.
struct SliverConstraints {
  Axis axis = Axis::vertical;
  double scrollOffset = 0;
  double viewportExtent = 0;
  double crossAxisExtent = 0;
  double cacheExtent = 0;
  // The part of the sliver's content that needs children, in its own coordinates.
  double visibleStart() const { return std::max(0.0, scrollOffset - cacheExtent); }
  double visibleEnd() const { return scrollOffset + viewportExtent + cacheExtent; }
};

// A stretch of scrollable content. It is placed by the viewport at its content position; its
// size is the whole content (its scroll extent), and its children sit in content coordinates.
class RenderSliver : public RenderBox {
 public:
  // Lays out and returns the scroll extent.
  virtual double layoutSliver(const SliverConstraints& constraints) = 0;
  double layoutAs(const SliverConstraints& constraints) {
    lastConstraints_ = constraints;
    const Size before = size();
    const double extent = layoutSliver(constraints);
    if (!(size() == before)) markNeedsPaint();
    notePlacedChildren();
    return extent;
  }
  // Whether a child lies (partly) inside the viewport window, not only in the cache margin.
  bool isChildOnScreen(const RenderBox* child) const;
  // Across an unbounded cross axis the sliver is as wide as its widest child.
  void placeSliver(Axis axis, double crossExtent, double extent, double crossAfter = 0) {
    if (std::isinf(crossExtent)) {
      crossExtent = 0;
      for (const RenderBox* child : children()) {
        const double start = axis == Axis::vertical ? child->parentData.offset.dx : child->parentData.offset.dy;
        crossExtent = std::max(crossExtent, start + child->size().across(axis) + crossAfter);
      }
    }
    setSize(Size::fromAxes(axis, extent, crossExtent));
  }

 private:
  SliverConstraints lastConstraints_;
};

class RenderSliverToBoxAdapter : public RenderSliver {
 public:
  double layoutSliver(const SliverConstraints& constraints) override;
};

class RenderSliverPadding : public RenderSliver {
 public:
  EdgeInsets padding;
  double layoutSliver(const SliverConstraints& constraints) override;
};

// Builds children on demand for the lazy slivers (the widget layer implements it).
class LazyChildManager {
 public:
  virtual ~LazyChildManager() = default;
  virtual int childCount() = 0;
  virtual RenderBox* childAt(int index) = 0;       // builds or reuses
  virtual void releaseExcept(int first, int end) = 0;  // drops children outside [first, end)
};

// A list of children along the axis; only those in the visible range (plus cache) exist.
// With `itemExtent` every child has that extent; otherwise extents are measured as children are
// built and estimated from their average for the rest.
class RenderSliverList : public RenderSliver {
 public:
  LazyChildManager* manager = nullptr;
  std::optional<double> itemExtent;
  double layoutSliver(const SliverConstraints& constraints) override;
  std::pair<int, int> builtRange() const { return range_; }

 private:
  std::vector<double> measured_;  // extent per index, < 0 when unknown
  std::pair<int, int> range_{0, 0};
};

// Grid cells of the largest width not above maxCrossAxisExtent that fill the cross axis, with a
// fixed main extent (or a width / aspect ratio height).
struct GridLayout {
  int crossAxisCount = 1;
  double cellCross = 0;
  double cellMain = 0;
  double mainSpacing = 0;
  double crossSpacing = 0;
  double stride() const { return cellMain + mainSpacing; }
  Offset cellOffset(Axis axis, int index) const;
  double extentFor(int count) const;
};

struct MaxCrossAxisExtentGrid {
  double maxCrossAxisExtent = 200;
  std::optional<double> mainAxisExtent;
  double mainAxisSpacing = 0;
  double crossAxisSpacing = 0;
  double childAspectRatio = 1;
  GridLayout layoutFor(double crossAxisExtent) const;
};

class RenderSliverGrid : public RenderSliver {
 public:
  LazyChildManager* manager = nullptr;
  MaxCrossAxisExtentGrid delegate;
  double layoutSliver(const SliverConstraints& constraints) override;
  std::pair<int, int> builtRange() const { return range_; }
  const GridLayout& gridLayout() const { return layout_; }

 private:
  GridLayout layout_;
  std::pair<int, int> range_{0, 0};
};

// Shows slivers through a window that scrolls by `offset` pixels.
class RenderViewport : public RenderBox {
 public:
  Axis axis = Axis::vertical;
  double offset = 0;
  double cacheExtent = 250;
  // As long as the content along the axis, up to the room given; otherwise all of that room.
  bool shrinkWrap = false;
  // Called after every layout with the settled offset (clamped into range).
  std::function<void(double offset, double maxScrollExtent, double viewportExtent)> onMetrics;

  double maxScrollExtent() const { return maxScroll_; }
  bool isChildOnScreen(const RenderBox* sliver) const;
  double viewportExtent() const { return size().along(axis); }
  void paint(Canvas& canvas, Offset offset) override;

 protected:
  Size performLayout(const BoxConstraints& constraints) override;

 private:
  double layoutSlivers(double mainExtent, double crossExtent);
  double maxScroll_ = 0;
};

}  // namespace toolkit
