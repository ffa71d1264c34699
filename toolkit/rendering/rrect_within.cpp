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

}  // namespace toolkit
