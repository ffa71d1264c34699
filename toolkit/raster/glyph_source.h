// Where the software canvas gets the pixels of text. The Windows embedding rasterizes the glyphs
// of its DirectWrite layouts; the host's tests stand a box in for each character.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "toolkit/rendering/painting.h"
#include "toolkit/rendering/text.h"

namespace toolkit::raster {

// Logical to device pixels: the canvas only ever scales and moves.
struct DeviceTransform {
  double sx = 1, sy = 1, tx = 0, ty = 0;
  Offset apply(Offset p) const { return {p.dx * sx + tx, p.dy * sy + ty}; }
  bool operator==(const DeviceTransform&) const = default;
};

// One glyph's pixels where they go on the device.
struct GlyphMask {
  int left = 0;  // the device pixel of the mask's first column and row
  int top = 0;
  int width = 0;
  int height = 0;
  // Coverage 0-255, width × height, rows top-down; or, for a glyph of a colour font, `colors`.
  const std::uint8_t* coverage = nullptr;
  // Premultiplied 0xAARRGGBB, width × height (a colour glyph drawn as it is, under the text's opacity).
  const std::uint32_t* colors = nullptr;
  // A colour font's layer colour for `coverage`; none: the text's own colour.
  std::optional<Color> color;
};

class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  // Hands every glyph of `layout`'s lines to `draw`, the layout's top left at `topLeft` (logical
  // pixels) under `toDevice`. A mask's pixels stay valid until `draw` returns.
  virtual void glyphs(const TextLayout& layout, Offset topLeft, const DeviceTransform& toDevice,
                      const std::function<void(const GlyphMask&)>& draw) const = 0;
};

}  // namespace toolkit::raster
