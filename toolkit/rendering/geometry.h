/*
 * Value types for the arithmetic of layout and painting, in doubles, with y growing downwards.
 * Limits travel as BoxConstraints, which clamp a wanted Size; Alignment turns the room left around
 * a child into an Offset, and Rect joins an offset and a size. The methods return new values and
 * leave the object as it was, so results can be chained freely. Equality is exact, with no
 * tolerance for rounding.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace toolkit {

// Stands for "no limit" in a constraint's maximum. Taking a finite inset from it still gives
// infinity, so an unbounded axis stays unbounded through deflate().
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

enum class Axis { horizontal, vertical };

struct Offset {
  double dx = 0;
  double dy = 0;
  Offset operator+(Offset o) const { return {dx + o.dx, dy + o.dy}; }
  Offset operator-(Offset o) const { return {dx - o.dx, dy - o.dy}; }
  Offset operator*(double k) const { return {dx * k, dy * k}; }
  bool operator==(const Offset&) const = default;
  double distance() const { return std::sqrt(dx * dx + dy * dy); }
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
  // The left and top edges are inside, the right and bottom ones outside, so a size of zero width
  // or height contains no point.
  bool contains(Offset p) const { return p.dx >= 0 && p.dy >= 0 && p.dx < width && p.dy < height; }
  double along(Axis axis) const { return axis == Axis::horizontal ? width : height; }
  double across(Axis axis) const { return axis == Axis::horizontal ? height : width; }
  // The inverse of along() and across(): for a vertical axis, main 30 and cross 10 give a width of
  // 10 and a height of 30.
  static Size fromAxes(Axis axis, double main, double cross) {
    return axis == Axis::horizontal ? Size{main, cross} : Size{cross, main};
  }
};

struct Rect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  static Rect fromOffsetSize(Offset o, Size s) { return {o.dx, o.dy, s.width, s.height}; }
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  Offset topLeft() const { return {left, top}; }
  Offset center() const { return {left + width / 2, top + height / 2}; }
  Size size() const { return {width, height}; }
  // Half-open, so a point on the edge shared by two adjacent rectangles belongs to just one of
  // them.
  bool contains(Offset p) const { return p.dx >= left && p.dy >= top && p.dx < right() && p.dy < bottom(); }
  // Strict comparisons: rectangles that merely share an edge do not overlap.
  bool overlaps(const Rect& o) const {
    return left < o.right() && o.left < right() && top < o.bottom() && o.top < bottom();
  }
  Rect shift(Offset o) const { return {left + o.dx, top + o.dy, width, height}; }
  // Grows by d on each side, so the centre stays put. A negative d shrinks, and the result is not
  // clamped at zero size.
  Rect inflate(double d) const { return {left - d, top - d, width + 2 * d, height + 2 * d}; }
  // The part of both; where they do not meet, a rectangle of no width or height.
  Rect intersect(const Rect& o) const {
    // The far edges may lie before l or t, hence the clamp at 0. For {0, 0, 10, 10} and {20, 0, 5,
    // 5}, l is 20 and the width is max(0, 10 - 20) = 0, giving {20, 0, 0, 5}.
    const double l = std::max(left, o.left), t = std::max(top, o.top);
    return {l, t, std::max(0.0, std::min(right(), o.right()) - l), std::max(0.0, std::min(bottom(), o.bottom()) - t)};
  }
  bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  static EdgeInsets all(double v) { return {v, v, v, v}; }
  static EdgeInsets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  static EdgeInsets only(double l, double t, double r, double b) { return {l, t, r, b}; }
  double horizontal() const { return left + right; }
  double vertical() const { return top + bottom; }
  EdgeInsets operator+(const EdgeInsets& o) const {
    return {left + o.left, top + o.top, right + o.right, bottom + o.bottom};
  }
  bool operator==(const EdgeInsets&) const = default;
};

// -1..1 on both axes: (-1,-1) top left, (0,0) centre, (1,1) bottom right.
struct Alignment {
  double x = 0;
  double y = 0;
  static constexpr Alignment topLeft() { return {-1, -1}; }
  static constexpr Alignment topCenter() { return {0, -1}; }
  static constexpr Alignment topRight() { return {1, -1}; }
  static constexpr Alignment centerLeft() { return {-1, 0}; }
  static constexpr Alignment center() { return {0, 0}; }
  static constexpr Alignment centerRight() { return {1, 0}; }
  static constexpr Alignment bottomLeft() { return {-1, 1}; }
  static constexpr Alignment bottomCenter() { return {0, 1}; }
  static constexpr Alignment bottomRight() { return {1, 1}; }
  // Where a child of `child` size sits inside `parent`.
  Offset inscribe(Size parent, Size child) const {
    // Maps -1..1 to a share 0..1 of the spare room. A child 40 wide in a parent 100 wide lands at
    // 0, 30 or 60 for x of -1, 0 or 1. A child larger than its parent gets a negative offset
    // unless x is -1, and overhangs equally on both sides when centred.
    return {(parent.width - child.width) * (x + 1) / 2, (parent.height - child.height) * (y + 1) / 2};
  }
  bool operator==(const Alignment&) const = default;
};

// The range a box's width and height may take, each axis on its own. The default allows any size
// from zero up.
struct BoxConstraints {
  double minWidth = 0;
  double maxWidth = kInfinity;
  double minHeight = 0;
  double maxHeight = kInfinity;

  static BoxConstraints tight(Size s) { return {s.width, s.width, s.height, s.height}; }
  static BoxConstraints loose(Size s) { return {0, s.width, 0, s.height}; }
  // A negative argument leaves its axis unconstrained, while 0 is a real size that forces the axis
  // to zero.
  static BoxConstraints tightFor(double width = -1, double height = -1) {
    BoxConstraints c;
    if (width >= 0) c.minWidth = c.maxWidth = width;
    if (height >= 0) c.minHeight = c.maxHeight = height;
    return c;
  }

  bool hasBoundedWidth() const { return maxWidth < kInfinity; }
  bool hasBoundedHeight() const { return maxHeight < kInfinity; }
  bool isTight() const { return minWidth >= maxWidth && minHeight >= maxHeight; }
  // std::clamp needs its low bound not above its high one, so the maximum is raised to the minimum
  // first. The minimum wins a conflict: with 50 as minimum and 30 as maximum, the result is 50.
  double constrainWidth(double w) const { return std::clamp(w, minWidth, std::max(minWidth, maxWidth)); }
  double constrainHeight(double h) const { return std::clamp(h, minHeight, std::max(minHeight, maxHeight)); }
  Size constrain(Size s) const { return {constrainWidth(s.width), constrainHeight(s.height)}; }
  // Clamping infinity yields the maximum, so an unbounded axis comes back infinite; check
  // hasBoundedWidth() or hasBoundedHeight() before using it as a real size.
  Size biggest() const { return {constrainWidth(kInfinity), constrainHeight(kInfinity)}; }
  Size smallest() const { return {minWidth, minHeight}; }
  BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  // What remains for a child inside the insets. Limits stop at 0: a maximum of 20 less insets of
  // 24 gives 0, not -4.
  BoxConstraints deflate(const EdgeInsets& e) const {
    double h = e.horizontal(), v = e.vertical();
    return {std::max(0.0, minWidth - h), std::max(0.0, maxWidth - h), std::max(0.0, minHeight - v),
            std::max(0.0, maxHeight - v)};
  }
  // These constraints kept within `outer`.
  BoxConstraints enforce(const BoxConstraints& outer) const {
    // Both ends move into the outer range: 0..200 within 50..100 becomes 50..100. The outer
    // minimum must not exceed its maximum, as std::clamp requires.
    return {std::clamp(minWidth, outer.minWidth, outer.maxWidth), std::clamp(maxWidth, outer.minWidth, outer.maxWidth),
            std::clamp(minHeight, outer.minHeight, outer.maxHeight),
            std::clamp(maxHeight, outer.minHeight, outer.maxHeight)};
  }
  bool operator==(const BoxConstraints&) const = default;
};

// t is not clamped, so values outside 0..1 extrapolate: from 10 to 20 at 1.5 gives 25.
inline double lerpDouble(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace toolkit
