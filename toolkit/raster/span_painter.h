// Composites runs of coverage onto a surface, src-over, through the rounded clip's mask: from
// one colour, or from a shader's row of colours.
#pragma once

#include <algorithm>
#include <cstdint>

#include "toolkit/raster/pixel_math.h"
#include "toolkit/raster/row_shader.h"
#include "toolkit/raster/surface.h"

namespace toolkit::raster {

class SpanPainter {
 public:
  // `row`: room for a row of the surface's width, for the shader's colours.
  SpanPainter(const Surface& target, const CoverageMask* clipMask, std::uint32_t color, const RowShader* shader,
              std::uint32_t* row)
      : target_(target), mask_(clipMask), color_(color), shader_(shader), row_(row) {}

  // `count` pixels of row `y` from `x`, each covered `coverage` (1-255).
  void operator()(int y, int x, int count, unsigned coverage) const {
    std::uint32_t* d = target_.at(x, y);
    const std::uint8_t* m = mask_ ? mask_->at(x, y) : nullptr;
    if (shader_) {
      shader_->shade(y, x, count, row_);
      for (int i = 0; i < count; ++i) {
        const unsigned a = m ? mul255(coverage, m[i]) : coverage;
        if (a) d[i] = srcOver(d[i], a == 255 ? row_[i] : scalePixel(row_[i], a));
      }
      return;
    }
    if (m) {
      for (int i = 0; i < count; ++i) {
        if (const unsigned a = mul255(coverage, m[i])) d[i] = srcOver(d[i], scalePixel(color_, a));
      }
      return;
    }
    const std::uint32_t c = coverage == 255 ? color_ : scalePixel(color_, coverage);
    if (alphaOf(c) == 255) {
      std::fill(d, d + count, c);
      return;
    }
    const unsigned keep = 255 - alphaOf(c);
    for (int i = 0; i < count; ++i) d[i] = c + scalePixel(d[i], keep);
  }

  // `count` pixels of row `y` from `x`, each covered as `coverage` says.
  void masked(int y, int x, int count, const std::uint8_t* coverage) const {
    std::uint32_t* d = target_.at(x, y);
    const std::uint8_t* m = mask_ ? mask_->at(x, y) : nullptr;
    if (shader_) shader_->shade(y, x, count, row_);
    const bool opaque = alphaOf(color_) == 255;
    for (int i = 0; i < count; ++i) {
      const unsigned a = m ? mul255(coverage[i], m[i]) : coverage[i];
      if (!a) continue;
      const std::uint32_t s = shader_ ? row_[i] : color_;
      if (a == 255 && !shader_ && opaque) {
        d[i] = s;
      } else {
        d[i] = srcOver(d[i], a == 255 ? s : scalePixel(s, a));
      }
    }
  }

  // Colours drawn as they are, times `opacity` (0-255).
  void colors(int y, int x, int count, const std::uint32_t* colors, unsigned opacity) const {
    std::uint32_t* d = target_.at(x, y);
    const std::uint8_t* m = mask_ ? mask_->at(x, y) : nullptr;
    for (int i = 0; i < count; ++i) {
      const unsigned a = m ? mul255(opacity, m[i]) : opacity;
      if (a && colors[i]) d[i] = srcOver(d[i], a == 255 ? colors[i] : scalePixel(colors[i], a));
    }
  }

 private:
  Surface target_;
  const CoverageMask* mask_;
  std::uint32_t color_;
  const RowShader* shader_;
  std::uint32_t* row_;
};

// Runs of a rectangle's exact coverage (device pixels) within `box`.
template <class Run>
void rectRuns(const Rect& r, const IntRect& box, Run&& run) {
  const IntRect area = IntRect::around(r).intersect(box);
  if (area.empty()) return;
  const double right = r.right(), bottom = r.bottom();
  auto share = [](double from, double to, int pixel) { return std::max(0.0, std::min(to, pixel + 1.0) - std::max(from, double(pixel))); };
  const int leftPixel = int(std::floor(r.left)), rightPixel = int(std::ceil(right)) - 1;
  for (int y = area.top; y < area.bottom; ++y) {
    const double cy = share(r.top, bottom, y);
    if (cy <= 0) continue;
    int x = area.left;
    if (x == leftPixel || leftPixel == rightPixel) {
      if (const unsigned c = coverageByte(share(r.left, right, x) * cy)) run(y, x, 1, c);
      ++x;
    }
    const int middleEnd = std::min(area.right, rightPixel);
    if (middleEnd > x) {
      if (const unsigned c = coverageByte(cy)) run(y, x, middleEnd - x, c);
      x = middleEnd;
    }
    if (x < area.right && x == rightPixel) {
      if (const unsigned c = coverageByte(share(r.left, right, x) * cy)) run(y, x, 1, c);
    }
  }
}

}  // namespace toolkit::raster
