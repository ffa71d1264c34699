// Shapes as polygons: curves flattened within a tolerance, in the coordinates they are given in.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "toolkit/raster/coverage_rasterizer.h"
#include "toolkit/raster/glyph_source.h"
#include "toolkit/rendering/painting.h"

namespace toolkit::raster {

class Outline {
 public:
  struct Contour {
    std::size_t begin = 0, end = 0;
    bool closed = false;
  };

  // `tolerance`: how far a flattened curve may stray from the true one.
  void clear(double tolerance);
  double tolerance() const { return tolerance_; }
  bool empty() const { return contours_.empty(); }

  void moveTo(Point p);
  void lineTo(Point p);
  void cubicTo(Point c1, Point c2, Point to);
  // Part of the ellipse around `center`, angles in radians clockwise from the x axis; joins the
  // open contour with a line (or starts one) at its first point.
  void arcTo(Point center, double rx, double ry, double startAngle, double sweepAngle);
  void close();
  // Ends the contour being traced, left open.
  void endFigure();

  // Closed shapes; `reversed` winds them the other way (a hole in a shape wound the first way).
  void addRect(const Rect& rect, bool reversed = false);
  void addRRect(const RRect& rrect, bool reversed = false);
  void addEllipse(Point center, double rx, double ry, bool reversed = false);
  // The path as Direct2D's geometry traces it (arcs as curves, figures left open unless closed).
  void addPath(const Path& path);

  std::span<const Point> points(const Contour& c) const { return {points_.data() + c.begin, c.end - c.begin}; }
  const std::vector<Contour>& contours() const { return contours_; }
  // The smallest rectangle holding every point (none: no points).
  Rect bounds() const;

  // Every contour, closed, mapped by `toDevice`, into `rasterizer`.
  void fillInto(CoverageRasterizer& rasterizer, const DeviceTransform& toDevice) const;
  // Adds a closed polygon as it is given.
  void addPolygon(std::span<const Point> points);
  int growths() const { return growths_; }

 private:
  void add(Point p);
  int arcSteps(double radius, double sweep) const;

  double tolerance_ = 0.1;
  std::vector<Point> points_;
  std::vector<Contour> contours_;
  bool open_ = false;
  Point start_, current_;
  int growths_ = 0;
};

}  // namespace toolkit::raster
