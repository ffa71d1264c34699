/*
 * Stretches an image over a destination by stepping through it in source pixels per device pixel
 * and mixing the four nearest pixels with fixed-point fractions.
 */
#include "toolkit/raster/image_shader.h"

#include <algorithm>
#include <cmath>

#include "toolkit/raster/pixel_math.h"

namespace toolkit::raster {
namespace {

// a + (b - a) * f / 256 on every channel, f in 0-256.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, unsigned f) {
  // Two channels share a word: as f + g is 256, each sum is at most 255 * 256 and cannot carry
  // into its neighbour.
  const unsigned g = 256 - f;
  const std::uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  const std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

}  // namespace

// Holds the image by reference, so it must outlive the shader; the destination's sides must not be
// zero, as the steps divide by them.
ImageShader::ImageShader(const Pixmap& image, const Rect& destination, unsigned opacity)
    : image_(image),
      destination_(destination),
      stepX_(image.width / destination.width),
      stepY_(image.height / destination.height),
      opacity_(opacity) {}

void ImageShader::shade(int y, int x, int count, std::uint32_t* out) const {
  // Whole values are source pixel centres. Two rows over four step by 0.5, so the second samples
  // 0.75 - 0.5 = 0.25: a quarter of the way to the next row.
  const double v = (y + 0.5 - destination_.top) * stepY_ - 0.5;
  const int lastRow = image_.height - 1, lastColumn = image_.width - 1;
  const double vFloor = std::floor(v);
  const int r0 = std::clamp(int(vFloor), 0, lastRow), r1 = std::clamp(int(vFloor) + 1, 0, lastRow);
  const unsigned fy = unsigned(std::lround((v - vFloor) * 256));
  const std::uint32_t* row0 = image_.pixels.data() + std::size_t(r0) * image_.width;
  const std::uint32_t* row1 = image_.pixels.data() + std::size_t(r1) * image_.width;
  double u = (x + 0.5 - destination_.left) * stepX_ - 0.5;
  for (int i = 0; i < count; ++i, u += stepX_) {
    const double uFloor = std::floor(u);
    const int c0 = std::clamp(int(uFloor), 0, lastColumn), c1 = std::clamp(int(uFloor) + 1, 0, lastColumn);
    // This can round up to 256, which mix takes as the second pixel alone.
    const unsigned fx = unsigned(std::lround((u - uFloor) * 256));
    const std::uint32_t p = mix(mix(row0[c0], row0[c1], fx), mix(row1[c0], row1[c1], fx), fy);
    out[i] = opacity_ >= 255 ? p : scalePixel(p, opacity_);
  }
}

}  // namespace toolkit::raster
