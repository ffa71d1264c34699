// Arithmetic on premultiplied 0xAARRGGBB pixels and 0-255 coverage, rounded to the nearest value.
#pragma once

#include <algorithm>
#include <cstdint>

#include "toolkit/rendering/painting.h"

namespace toolkit::raster {

// x * a / 255 for x and a in 0-255.
inline unsigned mul255(unsigned x, unsigned a) {
  const unsigned t = x * a + 128;
  return (t + (t >> 8)) >> 8;
}

// Every channel of `p` times a / 255.
inline std::uint32_t scalePixel(std::uint32_t p, unsigned a) {
  std::uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  std::uint32_t ag = ((p >> 8) & 0x00FF00FFu) * a + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

inline unsigned alphaOf(std::uint32_t p) { return p >> 24; }

// `src` over `dst`.
inline std::uint32_t srcOver(std::uint32_t dst, std::uint32_t src) {
  return src + scalePixel(dst, 255 - alphaOf(src));
}

inline std::uint32_t premultiplied(Color c) {
  const unsigned a = unsigned(c.alpha());
  return (a << 24) | (mul255(unsigned(c.red()), a) << 16) | (mul255(unsigned(c.green()), a) << 8) |
         mul255(unsigned(c.blue()), a);
}

// 0-1 coverage as 0-255.
inline unsigned coverageByte(double c) { return unsigned(std::clamp(c, 0.0, 1.0) * 255 + 0.5); }

}  // namespace toolkit::raster
