// Small helpers the software canvas's tests share: paints, ink sums and pixel channels.
#pragma once

#include <cstdint>

#include "toolkit/raster/pixmap.h"
#include "toolkit/rendering/painting.h"

namespace toolkit::raster::testing {

inline Paint fill(Color color = Color(0xFF000000)) {
  Paint paint;
  paint.color = color;
  return paint;
}

inline Paint stroke(double width, StrokeCap cap = StrokeCap::butt, Color color = Color(0xFF000000)) {
  Paint paint = fill(color);
  paint.style = PaintStyle::stroke;
  paint.strokeWidth = width;
  paint.strokeCap = cap;
  return paint;
}

// The pixels' alpha added up, in whole pixels: the area an opaque drawing covers.
inline double ink(const Pixmap& pixmap) {
  double sum = 0;
  for (std::uint32_t p : pixmap.pixels) sum += double(p >> 24);
  return sum / 255;
}

inline int alphaAt(const Pixmap& p, int x, int y) { return int(p.at(x, y) >> 24); }
inline int redAt(const Pixmap& p, int x, int y) { return int((p.at(x, y) >> 16) & 255); }
inline int greenAt(const Pixmap& p, int x, int y) { return int((p.at(x, y) >> 8) & 255); }
inline int blueAt(const Pixmap& p, int x, int y) { return int(p.at(x, y) & 255); }

}  // namespace toolkit::raster::testing
