#include "toolkit/rendering/rrect_within.h"

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {

bool uniform(const BorderRadius& r) { return r.topLeft == r.topRight && r.topLeft == r.bottomRight && r.topLeft == r.bottomLeft; }

Rect deflated(const Rect& r, double by) { return r.inflate(-by); }

double distanceToRect(Offset p, const Rect& r) {
  const double dx = std::max({r.left - p.dx, 0.0, p.dx - r.right()});
  const double dy = std::max({r.top - p.dy, 0.0, p.dy - r.bottom()});
  return std::hypot(dx, dy);
}

}  // namespace

// A rounded rectangle is its core (the rectangle deflated by the radius) grown by the radius.
// `outer` shrunk by the margin is rounded by `room` = radius - margin (or square): `inner` fits
// when every corner of its core is within room - radius of the shrunk one's core.
bool rrectWithin(const RRect& inner, const RRect& outer, double margin) {
  if (!uniform(inner.radius) || !uniform(outer.radius)) return false;
  const double room = std::max(0.0, outer.radius.topLeft - margin);
  // Rounder than the room: judged by the squarer shape of its rectangle, which holds it.
  const double innerRadius = std::min(std::max(0.0, inner.radius.topLeft), room);
  const Rect innerCore = deflated(inner.rect, innerRadius);
  const Rect outerCore = deflated(outer.rect, margin + room);
  if (innerCore.width < 0 || innerCore.height < 0 || outerCore.width < 0 || outerCore.height < 0) return false;
  const double reach = room - innerRadius + 1e-9;
  for (const Offset corner : {innerCore.topLeft(), Offset{innerCore.right(), innerCore.top},
                              Offset{innerCore.left, innerCore.bottom()}, Offset{innerCore.right(), innerCore.bottom()}}) {
    if (distanceToRect(corner, outerCore) > reach) return false;
  }
  return true;
}

bool rectWithinRounded(const Rect& inner, const RRect& outer, const EdgeInsets& edgeMargins, double cornerMargin) {
  if (inner.width <= 0 || inner.height <= 0) return true;  // draws nothing
  const Rect& o = outer.rect;
  if (inner.left < o.left + edgeMargins.left || inner.top < o.top + edgeMargins.top ||
      inner.right() > o.right() - edgeMargins.right || inner.bottom() > o.bottom() - edgeMargins.bottom) {
    return false;
  }
  // Each corner's curve: a point beyond its centre on both axes must be within the radius, less
  // the margin, of the centre. The shape is convex: the inner rectangle's corners decide.
  const struct {
    double radius;
    double sx, sy;  // towards the corner
    Offset corner;
  } corners[] = {{outer.radius.topLeft, -1, -1, o.topLeft()},
                 {outer.radius.topRight, 1, -1, {o.right(), o.top}},
                 {outer.radius.bottomRight, 1, 1, {o.right(), o.bottom()}},
                 {outer.radius.bottomLeft, -1, 1, {o.left, o.bottom()}}};
  for (const auto& c : corners) {
    if (c.radius <= 0) continue;
    const Offset centre{c.corner.dx - c.sx * c.radius, c.corner.dy - c.sy * c.radius};
    const Offset nearest{c.sx < 0 ? inner.left : inner.right(), c.sy < 0 ? inner.top : inner.bottom()};
    const double dx = (nearest.dx - centre.dx) * c.sx, dy = (nearest.dy - centre.dy) * c.sy;
    if (dx <= 0 || dy <= 0) continue;  // not beyond the centre on both axes: the edges decide
    if (std::hypot(dx, dy) > c.radius - cornerMargin + 1e-9) return false;
  }
  return true;
}

}  // namespace toolkit
