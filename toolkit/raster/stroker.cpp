/*
 * Turns the lines of an outline into polygons that cover their stroke. For a general path,
 * repeated points are dropped first, then segments become quadrilaterals, corners become wedges
 * and open ends get caps. These pieces pass through PieceWriter, which gives them one winding
 * before they join the target outline. A rounded rectangle skips the pieces and is written as an
 * outer and an inner shape.
 */
#include "toolkit/raster/stroker.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace toolkit::raster {
namespace {

constexpr double kMiterLimit = 10;  // Direct2D's default, in half widths

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
Point normalOf(Point direction) { return {-direction.y, direction.x}; }

class PieceWriter {
 public:
  explicit PieceWriter(Outline& into) : into_(into) {}
  // A convex piece, turned to wind positively.
  void add(std::initializer_list<Point> corners) {
    piece_.assign(corners.begin(), corners.end());
    finish();
  }
  // A sector of `sweep` radians as a fan from the centre; a full turn leaves the centre out. The
  // step is the angle at which a chord strays from the arc by the tolerance: with tolerance 0.1
  // and radius 5 it is 2 * acos(0.98), about 0.4, so a half turn takes 8 steps.
  void disc(Point center, double radius, double from, double sweep) {
    const double step = 2 * std::acos(std::max(-1.0, 1 - into_.tolerance() / std::max(radius, 1e-9)));
    const int steps = std::clamp(int(std::ceil(std::abs(sweep) / step)), 2, 1000);
    piece_.clear();
    if (std::abs(sweep) < 2 * std::numbers::pi) piece_.push_back(center);
    for (int i = 0; i <= steps; ++i) {
      const double a = from + sweep * i / steps;
      piece_.push_back({center.x + radius * std::cos(a), center.y + radius * std::sin(a)});
    }
    finish();
  }

 private:
  // The sum is twice the signed area, so its sign tells the winding. Pieces of practically no area
  // are dropped, which lets callers pass degenerate corners.
  void finish() {
    double area = 0;
    for (std::size_t i = 0; i < piece_.size(); ++i) area += cross(piece_[i], piece_[(i + 1) % piece_.size()]);
    if (std::abs(area) < 1e-12) return;
    if (area < 0) std::reverse(piece_.begin(), piece_.end());
    into_.addPolygon(piece_);
  }
  Outline& into_;
  std::vector<Point> piece_;
};

// `outward` must have length one, since the square cap reaches `half` times it past the end.
void cap(PieceWriter& out, Point end, Point outward, double half, StrokeCap cap) {
  const Point n = normalOf(outward) * half;
  switch (cap) {
    case StrokeCap::butt: break;
    case StrokeCap::square: out.add({end + n, end + n + outward * half, end - n + outward * half, end - n}); break;
    case StrokeCap::round: {
      const double angle = std::atan2(n.y, n.x);
      out.disc(end, half, angle, -std::numbers::pi);  // from +n round the outward side to -n
      break;
    }
  }
}

// Fills the gap on the outer side of a corner; the quadrilaterals already overlap on the inner
// side. For d0 (1, 0) and d1 (0, 1) the normals are (0, -1) and (1, 0), their sum has length 1.41,
// and the miter's tip lies at (half, -half) from the corner. When the path doubles back the sum is
// zero, so the bevel branch runs and its flat triangle is dropped.
void join(PieceWriter& out, Point at, Point d0, Point d1, double half) {
  const double turn = cross(d0, d1);
  if (std::abs(turn) < 1e-12 && dot(d0, d1) > 0) return;
  const double side = turn > 0 ? -1 : 1;  // the outer side, against the turn
  const Point n0 = normalOf(d0) * side, n1 = normalOf(d1) * side;
  const Point a = at + n0 * half, b = at + n1 * half;
  const Point sum = n0 + n1;
  const double sumLength = std::hypot(sum.x, sum.y);
  if (sumLength > 1e-9 && 2 / sumLength <= kMiterLimit) {
    out.add({at, a, at + sum * (2 * half / (sumLength * sumLength)), b});
  } else {
    out.add({at, a, b});
  }
}

}  // namespace

void strokeOutline(const Outline& path, double width, StrokeCap capStyle, Outline& into) {
  if (width <= 0) return;
  const double half = width / 2;
  PieceWriter out(into);
  std::vector<Point> p;
  for (const Outline::Contour& contour : path.contours()) {
    p.clear();
    for (const Point& q : path.points(contour)) {
      // Neighbouring points must differ, or `direction` would divide by zero.
      if (p.empty() || std::hypot(q.x - p.back().x, q.y - p.back().y) > 1e-9) p.push_back(q);
    }
    bool closed = contour.closed;
    // The closing segment is implied by the wrap to the first point, so a repeated first point at
    // the end would give a segment of no length.
    if (closed && p.size() > 1 && std::hypot(p.front().x - p.back().x, p.front().y - p.back().y) <= 1e-9) p.pop_back();
    if (p.size() == 1) {
      if (contour.end - contour.begin > 1 && capStyle != StrokeCap::butt) {  // a segment of no length: a dot
        cap(out, p[0], {1, 0}, half, capStyle);
        cap(out, p[0], {-1, 0}, half, capStyle);
      }
      continue;
    }
    if (p.size() < 2) continue;
    if (p.size() == 2) closed = false;  // there and back: the same as the segment
    const std::size_t segments = closed ? p.size() : p.size() - 1;
    auto direction = [&](std::size_t i) {
      const Point d = p[(i + 1) % p.size()] - p[i];
      return d * (1 / std::hypot(d.x, d.y));
    };
    for (std::size_t i = 0; i < segments; ++i) {
      const Point a = p[i], b = p[(i + 1) % p.size()];
      const Point n = normalOf(direction(i)) * half;
      out.add({a + n, b + n, b - n, a - n});
      // On a closed contour the last segment also joins the first, at p[0]; an open one leaves its
      // two ends to the caps.
      if (i + 1 < segments || closed) join(out, b, direction(i), direction((i + 1) % segments), half);
    }
    if (!closed) {
      cap(out, p.front(), direction(0) * -1, half, capStyle);
      cap(out, p.back(), direction(segments - 1), half, capStyle);
    }
  }
}

void strokeRRect(const RRect& rrect, double width, Outline& into) {
  if (width <= 0) return;
  const double half = width / 2;
  const BorderRadius r = fittedRadius(rrect);
  // Square corners stay square at either size. A radius of 10 under a stroke 4 wide becomes 12
  // outside and 8 inside, and never drops below zero.
  auto grown = [&](double by) {
    auto radius = [by](double v) { return v > 0 ? std::max(0.0, v + by) : 0.0; };
    return RRect{rrect.rect.inflate(by), {radius(r.topLeft), radius(r.topRight), radius(r.bottomRight), radius(r.bottomLeft)}};
  };
  into.addRRect(grown(half));
  const RRect inner = grown(-half);
  // A stroke as wide as the shape leaves no hole: 8 wide on a rectangle 6 across gives an inner
  // width of -2, and the outer shape stands alone.
  if (inner.rect.width > 0 && inner.rect.height > 0) into.addRRect(inner, true);
}

}  // namespace toolkit::raster
