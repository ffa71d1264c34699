// A box of whole device pixels: [left, right) × [top, bottom).
#pragma once

#include <algorithm>
#include <cmath>

#include "toolkit/rendering/geometry.h"

namespace toolkit::raster {

struct IntRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  int width() const { return std::max(0, right - left); }
  int height() const { return std::max(0, bottom - top); }
  bool empty() const { return right <= left || bottom <= top; }
  IntRect intersect(const IntRect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
  bool contains(const IntRect& o) const {
    return o.left >= left && o.top >= top && o.right <= right && o.bottom <= bottom;
  }
  bool operator==(const IntRect&) const = default;

  // The device pixels of a `width` x `height` surface that a frame draws again for the damaged area
  // `logical`: out to whole pixels, and one more for what a fraction of a pixel does to its
  // neighbours.
  static IntRect redrawnFor(const Rect& logical, double scale, int width, int height) {
    const IntRect reach = around({logical.left * scale, logical.top * scale, logical.width * scale, logical.height * scale});
    return IntRect{reach.left - 1, reach.top - 1, reach.right + 1, reach.bottom + 1}.intersect({0, 0, width, height});
  }
  // The pixels any part of `r` touches.
  static IntRect around(const Rect& r) { return fromEdges(std::floor(r.left), std::floor(r.top), std::ceil(r.right()), std::ceil(r.bottom())); }
  // The pixels wholly inside `r`.
  static IntRect within(const Rect& r) { return fromEdges(std::ceil(r.left), std::ceil(r.top), std::floor(r.right()), std::floor(r.bottom())); }
  // The pixels whose centres lie inside `r` (how aliased clips keep pixels).
  static IntRect centresIn(const Rect& r) {
    return fromEdges(std::ceil(r.left - 0.5), std::ceil(r.top - 0.5), std::ceil(r.right() - 0.5), std::ceil(r.bottom() - 0.5));
  }

 private:
  static IntRect fromEdges(double l, double t, double r, double b) {
    static constexpr double kFar = 1 << 28;
    auto clampEdge = [](double v) { return int(std::clamp(std::isnan(v) ? 0.0 : v, -kFar, kFar)); };
    return {clampEdge(l), clampEdge(t), clampEdge(r), clampEdge(b)};
  }
};

}  // namespace toolkit::raster
