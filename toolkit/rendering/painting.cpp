/*
 * Fits corner radii to their rectangle: negative radii become 0, and one factor, set by the
 * tightest side, scales all four.
 */
#include "toolkit/rendering/painting.h"

#include <algorithm>

namespace toolkit {

BorderRadius fittedRadius(const RRect& rrect) {
  BorderRadius r = rrect.radius;
  r.topLeft = std::max(0.0, r.topLeft);
  r.topRight = std::max(0.0, r.topRight);
  r.bottomRight = std::max(0.0, r.bottomRight);
  r.bottomLeft = std::max(0.0, r.bottomLeft);
  double factor = 1;
  auto limit = [&factor](double side, double a, double b) {
    // A side of 100 with radii 80 and 120 gives 0.5, so they become 40 and 60.
    if (a + b > side && a + b > 0) factor = std::min(factor, std::max(0.0, side) / (a + b));
  };
  limit(rrect.rect.width, r.topLeft, r.topRight);
  limit(rrect.rect.width, r.bottomLeft, r.bottomRight);
  limit(rrect.rect.height, r.topLeft, r.bottomLeft);
  limit(rrect.rect.height, r.topRight, r.bottomRight);
  return {r.topLeft * factor, r.topRight * factor, r.bottomRight * factor, r.bottomLeft * factor};
}

}  // namespace toolkit
