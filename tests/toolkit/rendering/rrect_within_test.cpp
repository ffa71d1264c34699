/*
 * Tests two containment checks, rrectWithin for a rounded rectangle inside another and
 * rectWithinRounded for a plain rectangle inside a rounded one, each with margins to keep. A table
 * for each fixes the answers at chosen edges and corners. Random trials then sample points of the
 * inner shape and measure their distance to the outer one with separate geometry written here. The
 * trials test one direction: an answer of within must be true, while a refusal is not questioned,
 * so the checks are free to be cautious.
 */
#include "toolkit/rendering/rrect_within.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace toolkit {
namespace {

// The signed distance from p to a rounded rectangle of uniform radius (negative inside).
double signedDistance(Offset p, const RRect& shape) {
  // The radius is read from one corner, so the result holds for shapes with four equal radii.
  const double r = shape.radius.topLeft;
  const Offset c = shape.rect.center();
  // Symmetry folds the point into one quarter, and qx and qy are then measured from the centre of
  // that quarter's corner arc. For a 10 x 10 square of radius 4 at the origin, the point (1, 1)
  // gives 4 - 1 = 3 for both, so the distance is 4.24 - 4 = 0.24, just outside. The middle gives
  // -1 for both, so -1 - 4 = -5.
  const double qx = std::abs(p.dx - c.dx) - (shape.rect.width / 2 - r);
  const double qy = std::abs(p.dy - c.dy) - (shape.rect.height / 2 - r);
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

RRect rounded(double left, double top, double width, double height, double radius) {
  return {{left, top, width, height}, BorderRadius::circular(radius)};
}

TEST(RRectWithin, Table) {
  const RRect card = rounded(16, 68, 418, 232, 16);
  // A card's shadow one step inside it, moved down by the shadow's offset of 2.
  auto step = [&](double by) { return rounded(16 - by, 70 - by, 418 + 2 * by, 232 + 2 * by, std::max(0.0, 16 + by)); };
  // For the square corner at 1.5 in the round one of radius 4, the distance to the arc's centre
  // (4, 4) is 2.5 × 1.41 = 3.54, more than the 4 - 1 = 3 that the margin allows. The last case
  // would fit by its geometry, but an inner shape with unequal radii gets a plain no.
  const struct {
    const char* name;
    RRect inner, outer;
    double margin;
    bool within;
  } cases[] = {
      {"a shadow step 3 inside the card", step(-3), card, 1, true},
      {"a shadow step 1 inside: its offset takes it past the edge", step(-1), card, 1, false},
      {"the shadow's outer steps", step(1), card, 1, false},
      {"the same shape leaves no margin", card, card, 1, false},
      {"the same shape without a margin", card, card, 0, true},
      {"a square one in a square one", rounded(2, 2, 6, 6, 0), rounded(0, 0, 10, 10, 0), 1, true},
      {"a square corner in a round corner", rounded(1.5, 1.5, 7, 7, 0), rounded(0, 0, 10, 10, 4), 1, false},
      {"a round corner with room in a square one", rounded(1, 1, 8, 8, 3), rounded(0, 0, 10, 10, 0), 1, true},
      {"a rounder shape fits where its square would not", rounded(2, 2, 16, 16, 8), rounded(0, 0, 20, 20, 6), 1, true},
      {"its square", rounded(2, 2, 16, 16, 0), rounded(0, 0, 20, 20, 6), 1, false},
      {"corners of different radii are not judged", {{4, 4, 12, 12}, {1, 2, 1, 1}}, rounded(0, 0, 20, 20, 4), 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(rrectWithin(c.inner, c.outer, c.margin), c.within) << c.name;
}

// Whenever it says within, every point of the inner shape lies inside the outer one by the margin.
TEST(RRectWithin, NeverSaysWithinWhenAPointIsOutside) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(0, 20), size(1, 30), radius(0, 12), margin(0, 2);
  int judgedWithin = 0;
  for (int trial = 0; trial < 40000; ++trial) {
    auto shape = [&] {
      RRect s = rounded(at(random), at(random), size(random), size(random), 0);
      // The radius is held to half the shorter side. Beyond that the corner arcs would overlap and
      // signedDistance would no longer describe the shape.
      s.radius = BorderRadius::circular(std::min({radius(random), s.rect.width / 2, s.rect.height / 2}));
      return s;
    };
    const RRect inner = shape(), outer = shape();
    const double m = margin(random);
    // A no is passed over, because the check may refuse shapes that do fit.
    if (!rrectWithin(inner, outer, m)) continue;
    ++judgedWithin;
    for (double x = inner.rect.left; x <= inner.rect.right(); x += inner.rect.width / 24) {
      for (double y = inner.rect.top; y <= inner.rect.bottom(); y += inner.rect.height / 24) {
        // The grid spans the inner shape's bounding box, so points cut off by its round corners
        // are dropped.
        if (signedDistance({x, y}, inner) > 0) continue;
        // Inside is negative, so keeping the margin means a distance of at most -m. The small
        // allowance is for rounding.
        ASSERT_LE(signedDistance({x, y}, outer), -m + 1e-6) << "trial " << trial << " at " << x << ", " << y;
      }
    }
  }
  EXPECT_GT(judgedWithin, 100) << "the random shapes test too few cases that fit";
}

// rectWithinRounded, judged independently: the distances from a point to each of the shape's
// straight edges, and to the rounded corner whose quarter it lies in.
struct Clearance {
  bool inside = true;
  double edges[4] = {1e9, 1e9, 1e9, 1e9};  // left, top, right, bottom
  // The least distance to a corner arc. It stays at the huge start value for a point in no
  // corner's quarter, and so meets whatever margin is asked.
  double corners = 1e9;
};

// Distance from p to the nearest point of the segment from a to b. length is the squared length,
// and t is the projection of p clamped to the two ends. Where two radii use up a whole side, a and
// b coincide; t is then 0, which avoids dividing by zero.
double toSegment(Offset p, Offset a, Offset b) {
  const double lx = b.dx - a.dx, ly = b.dy - a.dy, length = lx * lx + ly * ly;
  const double t = length > 0 ? std::clamp(((p.dx - a.dx) * lx + (p.dy - a.dy) * ly) / length, 0.0, 1.0) : 0.0;
  return std::hypot(p.dx - (a.dx + t * lx), p.dy - (a.dy + t * ly));
}

Clearance clearanceOf(Offset p, const RRect& shape) {
  const Rect& o = shape.rect;
  const BorderRadius& r = shape.radius;
  Clearance c;
  // Each edge is just its straight part, between the ends of the two arcs beside it. The arcs are
  // measured separately below.
  c.edges[0] = toSegment(p, {o.left, o.top + r.topLeft}, {o.left, o.bottom() - r.bottomLeft});
  c.edges[1] = toSegment(p, {o.left + r.topLeft, o.top}, {o.right() - r.topRight, o.top});
  c.edges[2] = toSegment(p, {o.right(), o.top + r.topRight}, {o.right(), o.bottom() - r.bottomRight});
  c.edges[3] = toSegment(p, {o.left + r.bottomLeft, o.bottom()}, {o.right() - r.bottomRight, o.bottom()});
  c.inside = p.dx >= o.left && p.dx <= o.right() && p.dy >= o.top && p.dy <= o.bottom();
  const struct {
    double radius;
    Offset centre;
    // The signs point from the arc's centre towards its corner, so that dx and dy below are both
    // positive exactly in that corner's quarter.
    double sx, sy;
  } arcs[] = {{r.topLeft, {o.left + r.topLeft, o.top + r.topLeft}, -1, -1},
              {r.topRight, {o.right() - r.topRight, o.top + r.topRight}, 1, -1},
              {r.bottomRight, {o.right() - r.bottomRight, o.bottom() - r.bottomRight}, 1, 1},
              {r.bottomLeft, {o.left + r.bottomLeft, o.bottom() - r.bottomLeft}, -1, 1}};
  for (const auto& a : arcs) {
    // A square corner has no arc, and the bounds test above settles it.
    if (a.radius <= 0) continue;
    const double dx = (p.dx - a.centre.dx) * a.sx, dy = (p.dy - a.centre.dy) * a.sy;
    const double fromCentre = std::hypot(dx, dy);
    if (dx <= 0 || dy <= 0) continue;  // nearer to a straight edge
    // For the box starting at (17, 101) in the card below, the arc's centre is (28, 112), so the
    // distance is 11 × 1.41 = 15.6, beyond the radius of 12. The one starting at (21, 105) gets 7
    // × 1.41 = 9.9 and has 2.1 to spare.
    if (fromCentre > a.radius) c.inside = false;
    c.corners = std::min(c.corners, a.radius - fromCentre);
  }
  return c;
}

TEST(RectWithinRounded, Table) {
  const RRect card{{16, 100, 410, 300}, BorderRadius::circular(12)};
  const EdgeInsets none{}, pixel = EdgeInsets::all(1);
  // edges holds the margin for each straight side, while the corners take the separate margin of 1
  // passed in the loop below. An empty rectangle counts as within wherever it lies, since it has
  // no pixels to draw.
  const struct {
    const char* name;
    Rect inner;
    RRect outer;
    EdgeInsets edges;
    bool within;
  } cases[] = {
      {"a title in the card's padding", {26, 106, 200, 24}, card, pixel, true},
      {"a divider across the card, its edges on whole pixels", {16, 200, 410, 1}, card, none, true},
      {"the same divider where the edges are not", {16, 200, 410, 1}, card, pixel, false},
      {"a row that fills the card's top", {16, 100, 410, 56}, card, none, false},
      {"a row below the corners", {16, 113, 410, 56}, card, none, true},
      {"a box near the top-left curve but inside it", {21, 105, 40, 40}, card, none, true},
      {"a box into the top-left curve", {17, 101, 40, 40}, card, none, false},
      {"past the right edge", {300, 200, 127, 10}, card, none, false},
      {"nothing to draw", {0, 0, 0, 10}, card, pixel, true},
      {"a square corner is an edge", {0, 0, 10, 10}, {{0, 0, 20, 20}, {0, 8, 8, 8}}, none, true},
      {"the round corner beside it", {10, 0, 10, 10}, {{0, 0, 20, 20}, {0, 8, 8, 8}}, none, false},
  };
  for (const auto& c : cases) EXPECT_EQ(rectWithinRounded(c.inner, c.outer, c.edges, 1), c.within) << c.name;
}

// Whenever it says within, every point of the rectangle is inside the shape, with each margin to
// spare from the edge or corner it is nearest.
TEST(RectWithinRounded, NeverSaysWithinWhenAPointLacksItsMargin) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> at(0, 20), size(1, 40), radius(0, 14), margin(0, 2);
  std::bernoulli_distribution edgeHasMargin(0.5);
  int judgedWithin = 0;
  for (int trial = 0; trial < 40000; ++trial) {
    RRect outer{{at(random), at(random), size(random), size(random)}, {}};
    // No radius exceeds half the shorter side, so two neighbouring arcs never need more than the
    // side they share.
    const double most = std::min(outer.rect.width, outer.rect.height) / 2;
    outer.radius = {std::min(radius(random), most), std::min(radius(random), most), std::min(radius(random), most),
                    std::min(radius(random), most)};
    const Rect inner{at(random), at(random), size(random) / 2, size(random) / 2};
    const double m = margin(random);
    // Each side asks for the margin m or for none, independently of the others. The corners get m
    // in either case.
    const EdgeInsets edges{edgeHasMargin(random) ? m : 0, edgeHasMargin(random) ? m : 0,
                           edgeHasMargin(random) ? m : 0, edgeHasMargin(random) ? m : 0};
    if (!rectWithinRounded(inner, outer, edges, m)) continue;
    ++judgedWithin;
    // The same order as Clearance::edges, since the two are compared by index.
    const double edgeMargin[4] = {edges.left, edges.top, edges.right, edges.bottom};
    // The small excess keeps rounding in the repeated steps from losing the last column, which
    // lies on the rectangle's far edge.
    for (double x = inner.left; x <= inner.right() + 1e-9; x += inner.width / 16) {
      for (double y = inner.top; y <= inner.bottom() + 1e-9; y += inner.height / 16) {
        const Clearance c = clearanceOf({x, y}, outer);
        ASSERT_TRUE(c.inside) << "trial " << trial << " at " << x << ", " << y;
        ASSERT_GE(c.corners, m - 1e-6) << "trial " << trial << " at " << x << ", " << y;
        // Distances to an edge carry no sign, so a point beyond it could pass this test. The check
        // of inside above rules that out.
        for (int e = 0; e < 4; ++e) ASSERT_GE(c.edges[e], edgeMargin[e] - 1e-6) << "trial " << trial << " edge " << e;
      }
    }
  }
  // Without enough accepted shapes the loop would pass having checked nothing.
  EXPECT_GT(judgedWithin, 100) << "the random shapes test too few cases that fit";
}

}  // namespace
}  // namespace toolkit
