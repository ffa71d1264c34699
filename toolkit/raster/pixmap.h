// A surface the software canvas draws on: premultiplied 32-bit pixels, rows top-down without
// padding. A pixel is 0xAARRGGBB as a number, so its bytes in memory are B, G, R, A: what a
// top-down 32-bit DIB holds.
#pragma once

#include <cstdint>
#include <vector>

namespace toolkit::raster {

struct Pixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  Pixmap() = default;
  Pixmap(int w, int h, std::uint32_t fill = 0) { reset(w, h, fill); }
  // A new size with every pixel `fill` (the buffer is reused when it is large enough).
  void reset(int w, int h, std::uint32_t fill = 0) {
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    pixels.assign(std::size_t(width) * std::size_t(height), fill);
  }
  std::uint32_t* row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
  const std::uint32_t* row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(width); }
  std::uint32_t at(int x, int y) const { return row(y)[x]; }
};

}  // namespace toolkit::raster
