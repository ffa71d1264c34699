// Exact area coverage of outlines over a box of device pixels, nonzero winding (the signed area
// is summed, so overlapping outlines of one orientation clamp at full and opposite ones cancel).
// Edges leave cells (a pixel's share of the area right of the edge, and the winding carried to
// the pixels after it); a row's pixels between cells share one coverage, handed on as a run.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/raster/int_rect.h"

namespace toolkit::raster {

struct Point {
  double x = 0, y = 0;
};

class CoverageRasterizer {
 public:
  // Starts over on `box` (device pixels); the buffers stay.
  void reset(const IntRect& box);
  // One directed edge, in device pixels.
  void addEdge(Point from, Point to);
  // A closed polygon.
  void addPolygon(std::span<const Point> points);
  const IntRect& box() const { return box_; }

  // Calls run(y, x, count, coverage 1-255) for each run of pixels of one coverage, rows in order.
  template <class Run>
  void sweep(Run&& run);

  // How often a buffer had to grow (a frame like an earlier one makes none grow).
  int growths() const { return growths_; }

 private:
  struct Cell {
    int x, y;
    float area;   // the pixel's own share
    float cover;  // the winding carried to the pixels right of it
  };
  void addClipped(double x0, double y0, double x1, double y1, double dir);
  void walkRows(double x0, double y0, double x1, double y1, double dir);
  void addRowPiece(int row, double xa, double xb, double d);
  void push(int x, int y, float area, float cover);
  // Orders the cells by row, then by column; returns the start of each row's cells.
  void sortCells();

  IntRect box_;
  std::vector<Cell> cells_;
  std::vector<Cell> sorted_;
  std::vector<int> rowStarts_;
  int growths_ = 0;
};

template <class Run>
void CoverageRasterizer::sweep(Run&& run) {
  if (cells_.empty()) return;
  sortCells();
  const int width = box_.width();
  auto toByte = [](float v) {
    const float a = v < 0 ? -v : v;
    return a >= 1 ? 255u : unsigned(a * 255 + 0.5f);
  };
  for (int row = 0; row + 1 < int(rowStarts_.size()); ++row) {
    int i = rowStarts_[row];
    const int end = rowStarts_[row + 1];
    if (i == end) continue;
    const int y = box_.top + row;
    float carry = 0;
    while (i < end) {
      const int x = sorted_[i].x;
      float area = 0, cover = 0;
      for (; i < end && sorted_[i].x == x; ++i) {
        area += sorted_[i].area;
        cover += sorted_[i].cover;
      }
      if (const unsigned c = toByte(carry + area); c > 0 && x < width) run(y, box_.left + x, 1, c);
      carry += cover;
      const int next = i < end ? sorted_[i].x : width;
      if (next > x + 1 && x + 1 < width) {
        if (const unsigned c = toByte(carry); c > 0) run(y, box_.left + x + 1, std::min(next, width) - x - 1, c);
      }
    }
  }
}

}  // namespace toolkit::raster
