/*
 * Turns directed edges into cells of signed area and winding, and orders the cells for sweep to
 * add up. addEdge cuts an edge to the box, walkRows splits it by pixel rows and addRowPiece by
 * columns, with push storing the shares. Call reset first to set the box, then add the edges, then
 * sweep; the cells stay until the next reset.
 */
#include "toolkit/raster/coverage_rasterizer.h"

#include <algorithm>
#include <cmath>

namespace toolkit::raster {

void CoverageRasterizer::reset(const IntRect& box) {
  box_ = box;
  cells_.clear();
}

// Reserves by hand so that growths_ counts each reallocation.
void CoverageRasterizer::push(int x, int y, float area, float cover) {
  if (cells_.size() == cells_.capacity()) {
    ++growths_;
    cells_.reserve(std::max<std::size_t>(1024, cells_.capacity() * 2));
  }
  cells_.push_back({x, y, area, cover});
}

void CoverageRasterizer::addPolygon(std::span<const Point> points) {
  if (points.size() < 2) return;
  for (std::size_t i = 0; i < points.size(); ++i) addEdge(points[i], points[(i + 1) % points.size()]);
}

void CoverageRasterizer::addEdge(Point from, Point to) {
  // A horizontal edge carries no winding, and one NaN or infinite coordinate makes the sum
  // non-finite.
  if (box_.empty() || from.y == to.y || !std::isfinite(from.x + from.y + to.x + to.y)) return;
  double dir = 1;
  if (from.y > to.y) {
    std::swap(from, to);
    dir = -1;
  }
  // In the box's coordinates, cut to its rows.
  const double height = box_.height();
  double x0 = from.x - box_.left, y0 = from.y - box_.top, x1 = to.x - box_.left, y1 = to.y - box_.top;
  if (y1 <= 0 || y0 >= height) return;
  const double slope = (x1 - x0) / (y1 - y0);
  if (y0 < 0) {
    x0 += slope * -y0;
    y0 = 0;
  }
  if (y1 > height) {
    x1 -= slope * (y1 - height);
    y1 = height;
  }
  // Left of the box the edge still winds the whole row; right of it, nothing shows.
  const double width = box_.width();
  // Fractions along the edge where it crosses the box's sides. With a width of 10, an edge from x
  // = -5 to 15 is cut at 0.25 and 0.75: the first piece is moved to x = 0, the middle one is kept
  // and the last is dropped.
  double cuts[4] = {0, 1, 1, 1};
  int n = 1;
  if (x0 != x1) {
    for (double edge : {0.0, width}) {
      const double t = (edge - x0) / (x1 - x0);
      if (t > 0 && t < 1) cuts[n++] = t;
    }
  }
  if (n == 3 && cuts[2] < cuts[1]) std::swap(cuts[1], cuts[2]);
  cuts[n] = 1;
  for (int k = 0; k < n; ++k) {
    const double ta = cuts[k], tb = cuts[k + 1];
    if (tb <= ta) continue;
    const double ya = y0 + (y1 - y0) * ta, yb = y0 + (y1 - y0) * tb;
    double xa = x0 + (x1 - x0) * ta, xb = x0 + (x1 - x0) * tb;
    const double middle = (xa + xb) / 2;
    if (middle >= width) continue;
    if (middle <= 0) {
      xa = xb = 0;
    } else {
      xa = std::clamp(xa, 0.0, width);
      xb = std::clamp(xb, 0.0, width);
    }
    walkRows(xa, ya, xb, yb, dir);
  }
}

void CoverageRasterizer::walkRows(double x0, double y0, double x1, double y1, double dir) {
  if (y1 <= y0) return;
  const double slope = (x1 - x0) / (y1 - y0);
  const int first = std::max(0, int(std::floor(y0)));
  const int last = std::min(box_.height() - 1, int(std::ceil(y1)) - 1);
  for (int row = first; row <= last; ++row) {
    const double ya = std::max(y0, double(row)), yb = std::min(y1, double(row + 1));
    if (yb <= ya) continue;
    // The ends take x0 and x1 themselves, so rounding in the slope can't shift them.
    const double xa = ya == y0 ? x0 : x0 + (ya - y0) * slope;
    const double xb = yb == y1 ? x1 : x0 + (yb - y0) * slope;
    addRowPiece(row, xa, xb, (yb - ya) * dir);
  }
}

void CoverageRasterizer::addRowPiece(int row, double xa, double xb, double d) {
  const double left = std::min(xa, xb), right = std::max(xa, xb);
  const int width = box_.width();
  const int c0 = int(std::floor(left));
  const int c1 = std::max(c0, int(std::ceil(right)) - 1);
  if (c0 >= width) return;
  if (c0 == c1) {
    const double middle = (xa + xb) / 2 - c0;
    push(c0, row, float(d * (1 - middle)), float(d));
    return;
  }
  const double span = right - left;
  for (int c = c0; c <= c1 && c < width; ++c) {
    const double s = std::max(left, double(c)), e = std::min(right, double(c + 1));
    if (e <= s) continue;
    const double part = d * (e - s) / span;
    push(c, row, float(part * (1 - ((s + e) / 2 - c))), float(part));
  }
}

void CoverageRasterizer::sortCells() {
  const int rows = box_.height();
  if (rowStarts_.capacity() < std::size_t(rows) + 1) ++growths_;
  rowStarts_.assign(std::size_t(rows) + 1, 0);
  // A counting sort by row, each count one slot up so that the running sum gives the starts. Rows
  // of 2, 0 and 3 cells give 0, 2, 2, 5; placing the cells turns that into 2, 2, 5, 5, and the
  // shift by one slot restores the starts.
  for (const Cell& c : cells_) ++rowStarts_[std::size_t(c.y) + 1];
  for (int r = 0; r < rows; ++r) rowStarts_[std::size_t(r) + 1] += rowStarts_[std::size_t(r)];
  if (sorted_.capacity() < cells_.size()) ++growths_;
  sorted_.resize(cells_.size());
  std::vector<int>& next = rowStarts_;  // filled back to each row's start below
  for (const Cell& c : cells_) sorted_[std::size_t(next[std::size_t(c.y)]++)] = c;
  for (int r = rows; r > 0; --r) next[std::size_t(r)] = next[std::size_t(r) - 1];
  next[0] = 0;
  for (int r = 0; r < rows; ++r) {
    Cell* begin = sorted_.data() + next[std::size_t(r)];
    Cell* end = sorted_.data() + next[std::size_t(r) + 1];
    if (end - begin < 2) continue;
    // Short rows use an insertion sort. The order among cells of one x doesn't matter, since sweep
    // adds them together.
    if (end - begin <= 16) {
      for (Cell* a = begin + 1; a < end; ++a) {
        const Cell c = *a;
        Cell* b = a;
        for (; b > begin && (b - 1)->x > c.x; --b) *b = *(b - 1);
        *b = c;
      }
    } else {
      std::sort(begin, end, [](const Cell& a, const Cell& b) { return a.x < b.x; });
    }
  }
}

}  // namespace toolkit::raster
