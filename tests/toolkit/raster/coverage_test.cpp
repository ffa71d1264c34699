// Antialiased coverage: every shape's ink equals its exact area, pixel by pixel for polygons, and
// overlapping outlines fill by the nonzero rule.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "tests/toolkit/raster/raster_test_support.h"
#include "toolkit/raster/coverage_rasterizer.h"
#include "toolkit/raster/software_canvas.h"

namespace toolkit::raster {
namespace {

using testing::fill;
using testing::ink;
using testing::stroke;
constexpr double kPi = std::numbers::pi;

// The drawing and its area are both in logical pixels, so one entry can be run at any scale
// without working out its area again.
struct AreaCase {
  const char* name;
  double scale;
  std::function<void(Canvas&)> draw;
  double area;  // in logical pixels
};

TEST(SoftwareCoverage, InkEqualsTheShapesArea) {
  // The line cases capture these by reference, so they must stay alive until the loop below has
  // run every case.
  const double w = 3, length = 24;  // the lines'
  // The expected areas come from plain geometry. A stroke reaches half its width to either side,
  // so the ring of radius 10 and width 4 lies between radii 8 and 12, and the stroked 20 by 10
  // rectangle is 22 * 12 less 18 * 8. A rounded corner of radius r loses (1 - pi / 4) * r * r. Two
  // top radii of 20 don't fit a width of 20, so they shrink to 10 each. Square caps add half the
  // width at each end, and round caps add one full disc between them.
  const std::vector<AreaCase> cases = {
      {"fractional rect", 1, [](Canvas& c) { c.drawRect({2.3, 1.7, 5.4, 3.2}, fill()); }, 5.4 * 3.2},
      {"rect at 1.5", 1.5, [](Canvas& c) { c.drawRect({2.3, 1.7, 5.4, 3.2}, fill()); }, 5.4 * 3.2},
      {"thin rect", 1, [](Canvas& c) { c.drawRect({3.2, 2, 0.3, 10.5}, fill()); }, 0.3 * 10.5},
      {"circle", 1, [](Canvas& c) { c.drawCircle({20.4, 19.8}, 13.3, fill()); }, kPi * 13.3 * 13.3},
      {"small circle at 1.5", 1.5, [](Canvas& c) { c.drawCircle({8.4, 9.1}, 2.2, fill()); }, kPi * 2.2 * 2.2},
      {"rounded rect", 1, [](Canvas& c) { c.drawRRect({{3.5, 4.25, 30, 20}, BorderRadius::circular(6)}, fill()); },
       30 * 20 - (4 - kPi) * 36},
      {"rounded rect, radii fitted", 1,
       [](Canvas& c) { c.drawRRect({{3, 3, 20, 10}, {20, 20, 0, 0}}, fill()); },
       20 * 10 - (1 - kPi / 4) * 100 * 2},
      {"ring", 1, [](Canvas& c) { c.drawCircle({20, 20}, 10, stroke(4)); }, kPi * (12 * 12 - 8 * 8)},
      {"rect stroke", 1, [](Canvas& c) { c.drawRect({5.5, 5.5, 20, 10}, stroke(2)); }, 22 * 12 - 18 * 8},
      {"thin line", 1, [](Canvas& c) { c.drawLine({2.3, 5.6}, {30.1, 5.6}, stroke(0.3)); }, 27.8 * 0.3},
      {"wide diagonal line", 1.5,
       [&](Canvas& c) { c.drawLine({6, 6}, {6 + length / std::sqrt(2.0), 6 + length / std::sqrt(2.0)}, stroke(w)); },
       w * length},
      {"square caps", 1, [&](Canvas& c) { c.drawLine({6.2, 10}, {6.2 + length, 10}, stroke(w, StrokeCap::square)); },
       w * (length + w)},
      {"round caps", 1, [&](Canvas& c) { c.drawLine({6.2, 10}, {6.2 + length, 10}, stroke(w, StrokeCap::round)); },
       w * length + kPi * w * w / 4},
      {"path with an arc", 1,
       [](Canvas& c) {
         Path half;
         // The arc starts at angle 0, the point (30, 20), where the path already stands, so no
         // extra line joins them. Angles grow towards larger y, which makes it the lower half.
         half.moveTo(30, 20).arcTo({10, 10, 20, 20}, 0, kPi).close();  // the lower half of a disc
         c.drawPath(half, fill());
       },
       kPi * 100 / 2},
      {"path with a curve", 1,
       [](Canvas& c) {
         Path p;  // a parabola's segment as a cubic: its area is two thirds of the box under its chord
         // This is the quadratic with its control point 20 above the chord, raised to a cubic by
         // placing the controls two thirds of the way to it. The curve itself rises only half as
         // far, 10, so the area is 2/3 * 24 * 10 = 160.
         p.moveTo(4, 30).cubicTo(4 + 24.0 / 3, 30 - 2 * 20.0 / 3, 4 + 2 * 24.0 / 3, 30 - 2 * 20.0 / 3, 28, 30).close();
         c.drawPath(p, fill());
       },
       2.0 / 3 * 24 * 20 * 0.5},
  };
  for (const AreaCase& c : cases) {
    Pixmap pixmap(int(std::ceil(48 * c.scale)), int(std::ceil(48 * c.scale)));
    RasterCache cache;
    {
      // The canvas lives in a block of its own so that it has finished before the ink is counted.
      SoftwareCanvas canvas(pixmap, c.scale, cache);
      c.draw(canvas);
    }
    // Areas grow with the square of the scale: 17.28 logical pixels at 1.5 are 38.88 device
    // pixels.
    const double expected = c.area * c.scale * c.scale;
    // The fixed 0.05 keeps the tolerance usable for tiny shapes: the thin rectangle, with an area
    // of 3.15, gets about 0.06.
    EXPECT_NEAR(ink(pixmap), expected, 0.003 * expected + 0.05) << c.name;
  }
}

// An oracle of its own: the polygon cut to each pixel's square (Sutherland-Hodgman), its area by
// the shoelace formula.
double areaWithinPixel(const std::vector<Point>& polygon, int px, int py) {
  std::vector<Point> shape = polygon, next;
  // Cuts the shape along one line: corners inside are kept in order, and a new point is added
  // wherever an edge crosses the line. The result replaces the shape, so each cut works on what
  // the one before left.
  auto cut = [&](auto inside, auto crossing) {
    next.clear();
    for (std::size_t i = 0; i < shape.size(); ++i) {
      const Point a = shape[i], b = shape[(i + 1) % shape.size()];
      if (inside(a)) next.push_back(a);
      // A crossing is asked for only when the two ends lie on different sides, so the divisor in
      // atX or atY is never zero.
      if (inside(a) != inside(b)) next.push_back(crossing(a, b));
    }
    shape.swap(next);
  };
  auto atX = [](double x) {
    return [x](Point a, Point b) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
  };
  auto atY = [](double y) {
    return [y](Point a, Point b) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
  };
  // A polygon that misses the pixel ends up with no corners; the loop below then doesn't run and
  // the area is 0.
  cut([&](Point p) { return p.x >= px; }, atX(px));
  cut([&](Point p) { return p.x <= px + 1; }, atX(px + 1));
  cut([&](Point p) { return p.y >= py; }, atY(py));
  cut([&](Point p) { return p.y <= py + 1; }, atY(py + 1));
  double twice = 0;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const Point a = shape[i], b = shape[(i + 1) % shape.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  // The sum's sign follows the winding, and polygons come in both, so only its size counts.
  return std::abs(twice) / 2;
}

TEST(SoftwareCoverage, RandomPolygonsCoverEachPixelByTheAreaInsideIt) {
  // The fixed seed gives the same polygons on every run, so a reported round can be reproduced.
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> unit(0, 1);
  constexpr int kSide = 20;
  // One rasterizer serves every round, so anything that reset left behind would show up in the
  // next polygon.
  CoverageRasterizer rasterizer;
  std::vector<int> coverage(kSide * kSide);
  for (int round = 0; round < 150; ++round) {
    // Star-shaped around a centre, so simple; wound either way; reaching past the box's edges.
    const int corners = 3 + int(unit(random) * 12);
    std::vector<double> angles;
    for (int i = 0; i < corners; ++i) angles.push_back(unit(random) * 2 * kPi);
    std::sort(angles.begin(), angles.end());
    const Point centre{2 + unit(random) * 16, 2 + unit(random) * 16};
    std::vector<Point> polygon;
    for (double a : angles) {
      const double r = 1 + unit(random) * 14;
      polygon.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    if (round % 2) std::reverse(polygon.begin(), polygon.end());
    rasterizer.reset({0, 0, kSide, kSide});
    rasterizer.addPolygon(polygon);
    std::fill(coverage.begin(), coverage.end(), 0);
    rasterizer.sweep([&](int y, int x, int count, unsigned c) {
      // Runs are added rather than assigned, so a pixel reported twice shows up as too much
      // coverage.
      for (int i = 0; i < count; ++i) coverage[std::size_t(y * kSide + x + i)] += int(c);
    });
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // Rounding to 255 levels costs up to 0.5 / 255; the rest of the tolerance is a small
        // margin for arithmetic.
        ASSERT_NEAR(coverage[std::size_t(y * kSide + x)] / 255.0, areaWithinPixel(polygon, x, y), 0.6 / 255 + 1e-4)
            << "polygon " << round << " at " << x << "," << y;
      }
    }
  }
}

// Both directions visit the same four corners, so only the winding differs.
Path square(double left, double top, double side, bool clockwise) {
  Path p;
  p.moveTo(left, top);
  if (clockwise) {
    p.lineTo(left + side, top).lineTo(left + side, top + side).lineTo(left, top + side);
  } else {
    p.lineTo(left, top + side).lineTo(left + side, top + side).lineTo(left + side, top);
  }
  return p.close();
}

TEST(SoftwareCoverage, OverlappingSubpathsFillByNonzeroWinding) {
  struct Case {
    bool sameWay;
    int overlapAlpha;  // at a pixel inside both squares
    double ink;
  };
  // The squares span 2 to 12 and 8 to 18, so they share 4 by 4 pixels. Wound the same way, the
  // overlap has winding 2 and is filled: 200 - 16 = 184. Wound opposite ways, it has winding 0 and
  // is a hole, missing from both squares: 200 - 32 = 168.
  for (const Case& c : {Case{true, 255, 10 * 10 * 2 - 4 * 4}, Case{false, 0, 10 * 10 * 2 - 2 * 4 * 4}}) {
    Path both = square(2, 2, 10, true);
    const Path second = square(8, 8, 10, c.sameWay);
    // The second square is appended to the same path, because the winding rule applies within one
    // path; two separate drawings would fill the overlap either way. Only the three verbs that
    // square() uses need copying.
    for (const Path::Command& command : second.commands()) {
      if (command.verb == Path::Verb::moveTo) both.moveTo(command.args[0], command.args[1]);
      if (command.verb == Path::Verb::lineTo) both.lineTo(command.args[0], command.args[1]);
      if (command.verb == Path::Verb::close) both.close();
    }
    Pixmap pixmap(24, 24);
    RasterCache cache;
    SoftwareCanvas(pixmap, 1, cache).drawPath(both, fill());
    EXPECT_EQ(testing::alphaAt(pixmap, 10, 10), c.overlapAlpha) << c.sameWay;
    EXPECT_EQ(testing::alphaAt(pixmap, 4, 4), 255);
    EXPECT_EQ(testing::alphaAt(pixmap, 16, 16), 255);
    EXPECT_NEAR(ink(pixmap), c.ink, 1e-6) << c.sameWay;
  }
}

}  // namespace
}  // namespace toolkit::raster
