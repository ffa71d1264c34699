#include "toolkit/rendering/rrect_within.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace toolkit {
namespace {

// The signed distance from p to a rounded rectangle of uniform radius (negative inside).
double signedDistance(Offset p, const RRect& shape) {
  const double r = shape.radius.topLeft;
  const Offset c = shape.rect.center();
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
      s.radius = BorderRadius::circular(std::min({radius(random), s.rect.width / 2, s.rect.height / 2}));
      return s;
    };
    const RRect inner = shape(), outer = shape();
    const double m = margin(random);
    if (!rrectWithin(inner, outer, m)) continue;
    ++judgedWithin;
    for (double x = inner.rect.left; x <= inner.rect.right(); x += inner.rect.width / 24) {
      for (double y = inner.rect.top; y <= inner.rect.bottom(); y += inner.rect.height / 24) {
        if (signedDistance({x, y}, inner) > 0) continue;
        ASSERT_LE(signedDistance({x, y}, outer), -m + 1e-6) << "trial " << trial << " at " << x << ", " << y;
      }
    }
  }
  EXPECT_GT(judgedWithin, 100) << "the random shapes test too few cases that fit";
}

}  // namespace
}  // namespace toolkit
