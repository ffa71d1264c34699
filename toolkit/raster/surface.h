// Pixel boxes the canvas draws into and the coverage masks it draws through.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/raster/int_rect.h"
#include "toolkit/raster/pixmap.h"

namespace toolkit::raster {

// Premultiplied pixels over `bounds` (device pixels), rows `stride` pixels apart.
struct Surface {
  std::uint32_t* pixels = nullptr;
  int stride = 0;
  IntRect bounds;
  std::uint32_t* at(int x, int y) const {
    return pixels + std::ptrdiff_t(y - bounds.top) * stride + (x - bounds.left);
  }
  static Surface of(Pixmap& pixmap) { return {pixmap.pixels.data(), pixmap.width, {0, 0, pixmap.width, pixmap.height}}; }
};

// Coverage 0-255 over `bounds`, rows without padding.
struct CoverageMask {
  IntRect bounds;
  std::vector<std::uint8_t> values;
  const std::uint8_t* at(int x, int y) const {
    return values.data() + std::ptrdiff_t(y - bounds.top) * bounds.width() + (x - bounds.left);
  }
  std::uint8_t* at(int x, int y) { return values.data() + std::ptrdiff_t(y - bounds.top) * bounds.width() + (x - bounds.left); }
};

// Pixels of a layer over `bounds`.
struct LayerPixels {
  IntRect bounds;
  std::vector<std::uint32_t> values;
  Surface surface() { return {values.data(), bounds.width(), bounds}; }
};

}  // namespace toolkit::raster
