// Glyphs for host tests: every code point but a space is a box one caret step wide, from the
// line's baseline up by the font's ascent, placed with the current shaper's caret offsets.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/raster/glyph_source.h"

namespace toolkit {

class BoxGlyphSource : public raster::GlyphSource {
 public:
  void glyphs(const TextLayout& layout, Offset topLeft, const raster::DeviceTransform& toDevice,
              const std::function<void(const raster::GlyphMask&)>& draw) const override;

 private:
  mutable std::vector<std::uint8_t> coverage_;
};

}  // namespace toolkit
