/*
 * Collects shapes as flattened polygons in one shared point array, which contours divide into
 * consecutive ranges. The tracing calls append through add, and endFigure or close turns the
 * points since the last contour into a new one. The add functions for whole shapes build on these,
 * and fillInto sends the finished contours to a rasterizer as edges. Call clear before reusing an
 * outline, as its tolerance sets how finely later curves are cut.
 */
#include "toolkit/raster/outline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace toolkit::raster {

// The floor on the tolerance keeps the step counts from dividing by zero. The vectors keep their
// capacity, so a reused outline seldom allocates; growths_ is not reset.
void Outline::clear(double tolerance) {
  tolerance_ = std::max(tolerance, 1e-4);
  points_.clear();
  contours_.clear();
  open_ = false;
  start_ = current_ = {};
}

void Outline::add(Point p) {
  if (points_.size() == points_.capacity()) {
    ++growths_;
    points_.reserve(std::max<std::size_t>(256, points_.capacity() * 2));
  }
  points_.push_back(p);
  current_ = p;
}

// A contour begins where the one before it ended, so points must not be added or removed behind a
// finished contour.
void Outline::endFigure() {
  if (!open_) return;
  open_ = false;
  const std::size_t begin = contours_.empty() ? 0 : contours_.back().end;
  if (points_.size() > begin) {
    if (contours_.size() == contours_.capacity()) ++growths_;
    contours_.push_back({begin, points_.size(), false});
  }
}

void Outline::moveTo(Point p) {
  endFigure();
  open_ = true;
  start_ = p;
  add(p);
}

void Outline::lineTo(Point p) {
  if (!open_) moveTo(current_);
  add(p);
}

// For points (0,0), (0,100), (100,100), (100,0) and tolerance 0.1, both differences are 100, bend
// is about 849 and the curve takes 33 steps. Above 500 steps the clamp wins over the tolerance.
void Outline::cubicTo(Point c1, Point c2, Point to) {
  if (!open_) moveTo(current_);
  const Point p0 = current_;
  // Uniform steps: the chord strays at most |second derivative| / 8 per step squared.
  const double ddx = std::max(std::abs(p0.x - 2 * c1.x + c2.x), std::abs(c1.x - 2 * c2.x + to.x));
  const double ddy = std::max(std::abs(p0.y - 2 * c1.y + c2.y), std::abs(c1.y - 2 * c2.y + to.y));
  const double bend = 6 * std::hypot(ddx, ddy);
  const int steps = std::clamp(int(std::ceil(std::sqrt(bend / (8 * tolerance_)))), 1, 500);
  for (int i = 1; i <= steps; ++i) {
    const double t = double(i) / steps, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    // The last point is the given end itself, so rounding leaves no gap to what follows.
    add(i == steps ? to : Point{a * p0.x + b * c1.x + c * c2.x + d * to.x, a * p0.y + b * c1.y + c * c2.y + d * to.y});
  }
}

int Outline::arcSteps(double radius, double sweep) const {
  // Tiny radii take quarter turns, which also keeps the acos argument below in range.
  if (radius <= tolerance_) return std::max(1, int(std::ceil(std::abs(sweep) / (std::numbers::pi / 2))));
  // A chord over this angle strays from the circle by just the tolerance: radius 10 at 0.1 gives
  // 0.283 radians, so a quarter turn takes 6 steps.
  const double step = 2 * std::acos(1 - tolerance_ / radius);
  return std::clamp(int(std::ceil(std::abs(sweep) / step)), 1, 2000);
}

void Outline::arcTo(Point center, double rx, double ry, double startAngle, double sweepAngle) {
  auto on = [&](double angle) { return Point{center.x + rx * std::cos(angle), center.y + ry * std::sin(angle)}; };
  if (open_) {
    lineTo(on(startAngle));
  } else {
    moveTo(on(startAngle));
  }
  // An arc without sweep or size leaves just its start point.
  if (sweepAngle == 0 || rx <= 0 || ry <= 0) return;
  const int steps = arcSteps(std::max(rx, ry), sweepAngle);
  // The corners between the ends a little outside the arc, so that the polygon's area is the arc's.
  const double step = std::abs(sweepAngle) / steps, ratio = step / std::sin(step);
  // The ends stay on the arc to meet their neighbours exactly, so the inner corners alone make up
  // the area. The triangles from the centre give 2 * grow + (steps - 2) * grow² = steps * ratio,
  // solved here for grow. A quarter turn in 6 steps has ratio 1.0115 and grow 1.0069.
  const double grow = steps == 1 ? 1
                      : steps == 2 ? ratio
                                   : (std::sqrt(1 + double(steps - 2) * steps * ratio) - 1) / double(steps - 2);
  for (int i = 1; i < steps; ++i) {
    const double angle = startAngle + sweepAngle * i / steps;
    add({center.x + rx * grow * std::cos(angle), center.y + ry * grow * std::sin(angle)});
  }
  add(on(startAngle + sweepAngle));
}

void Outline::close() {
  if (!open_) return;
  endFigure();
  if (!contours_.empty() && contours_.back().end == points_.size()) contours_.back().closed = true;
  // A lineTo after closing starts a new contour from this point.
  current_ = start_;
}

// The span must not view this outline's own points, since add may reallocate them while they are
// read.
void Outline::addPolygon(std::span<const Point> points) {
  endFigure();
  if (points.empty()) return;
  open_ = true;
  start_ = points.front();
  for (const Point& p : points) add(p);
  close();
}

void Outline::addRect(const Rect& r, bool reversed) {
  Point corners[4] = {{r.left, r.top}, {r.right(), r.top}, {r.right(), r.bottom()}, {r.left, r.bottom()}};
  // Swapping the second and fourth corners reverses the winding but keeps the starting corner.
  if (reversed) std::swap(corners[1], corners[3]);
  addPolygon(corners);
}

void Outline::addRRect(const RRect& rrect, bool reversed) {
  const BorderRadius r = fittedRadius(rrect);
  if (r.isZero()) {
    addRect(rrect.rect, reversed);
    return;
  }
  const Rect& b = rrect.rect;
  constexpr double kQuarter = std::numbers::pi / 2;
  endFigure();
  const std::size_t first = points_.size();
  // A square corner adds one point, as its centre is then the corner itself. Round ones turn a
  // quarter from the given angle, and arcTo's joining lines form the straight sides.
  auto corner = [&](double radius, double cx, double cy, double from) {
    if (radius <= 0) {
      if (!open_) moveTo({cx, cy});
      else add({cx, cy});
      return;
    }
    arcTo({cx, cy}, radius, radius, from, kQuarter);
  };
  corner(r.topLeft, b.left + r.topLeft, b.top + r.topLeft, 2 * kQuarter);
  corner(r.topRight, b.right() - r.topRight, b.top + r.topRight, 3 * kQuarter);
  corner(r.bottomRight, b.right() - r.bottomRight, b.bottom() - r.bottomRight, 0);
  corner(r.bottomLeft, b.left + r.bottomLeft, b.bottom() - r.bottomLeft, kQuarter);
  close();
  // Reversing in place is enough, since the contour stores only indices and its range stays the
  // same.
  if (reversed) std::reverse(points_.begin() + std::ptrdiff_t(first), points_.end());
}

void Outline::addEllipse(Point center, double rx, double ry, bool reversed) {
  if (rx <= 0 || ry <= 0) return;
  endFigure();
  const std::size_t first = points_.size();
  const int steps = std::max(8, arcSteps(std::max(rx, ry), 2 * std::numbers::pi));
  // Corners a little outside the ellipse, so that the polygon's area is the ellipse's.
  const double step = 2 * std::numbers::pi / steps;
  // Here no corner is pinned to the curve, so all share one factor: 8 steps give sqrt(0.785 /
  // 0.707), about 1.054.
  const double grow = std::sqrt(step / std::sin(step));
  open_ = true;
  for (int i = 0; i < steps; ++i) {
    const double angle = step * i;
    add({center.x + rx * grow * std::cos(angle), center.y + ry * grow * std::sin(angle)});
  }
  start_ = points_[first];
  close();
  if (reversed) std::reverse(points_.begin() + std::ptrdiff_t(first), points_.end());
}

void Outline::addPath(const Path& path) {
  endFigure();
  current_ = start_ = {};
  // Commands with too few arguments are skipped. A path that starts without a moveTo starts at the
  // origin.
  for (const Path::Command& command : path.commands()) {
    const std::vector<double>& a = command.args;
    switch (command.verb) {
      case Path::Verb::moveTo:
        if (a.size() >= 2) moveTo({a[0], a[1]});
        break;
      case Path::Verb::lineTo:
        if (a.size() >= 2) lineTo({a[0], a[1]});
        break;
      case Path::Verb::cubicTo:
        if (a.size() >= 6) cubicTo({a[0], a[1]}, {a[2], a[3]}, {a[4], a[5]});
        break;
      case Path::Verb::arcTo:
        // The arguments are a box and two angles: left 10, top 20, width 40, height 30 gives
        // centre (30, 35) and radii 20 and 15.
        if (a.size() >= 6) arcTo({a[0] + a[2] / 2, a[1] + a[3] / 2}, a[2] / 2, a[3] / 2, a[4], a[5]);
        break;
      case Path::Verb::close: close(); break;
    }
  }
  endFigure();
}

// Corners pushed outside an arc or ellipse count too, so the box can be slightly larger than the
// true shape.
Rect Outline::bounds() const {
  if (points_.empty()) return {};
  double l = points_[0].x, t = points_[0].y, r = l, b = t;
  for (const Point& p : points_) {
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    b = std::max(b, p.y);
  }
  return {l, t, r - l, b - t};
}

// Covers finished contours only, so a figure still being traced must be ended first.
void Outline::fillInto(CoverageRasterizer& rasterizer, const DeviceTransform& m) const {
  for (const Contour& c : contours_) {
    if (c.end - c.begin < 2) continue;
    // Starting from the last point makes the closing edge come first, so open contours are filled
    // as closed ones.
    Point previous{points_[c.end - 1].x * m.sx + m.tx, points_[c.end - 1].y * m.sy + m.ty};
    for (std::size_t i = c.begin; i < c.end; ++i) {
      const Point p{points_[i].x * m.sx + m.tx, points_[i].y * m.sy + m.ty};
      rasterizer.addEdge(previous, p);
      previous = p;
    }
  }
}

}  // namespace toolkit::raster
