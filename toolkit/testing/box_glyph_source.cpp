/*
 * Turns each code point other than a space into a filled box with partly covered edge pixels.
 * Caret offsets give the box its sides, the device transform maps two opposite corners, and the
 * mask goes to the draw callback. One coverage buffer serves all masks, so a mask's pixels hold
 * only until the next box is filled.
 */
#include "toolkit/testing/box_glyph_source.h"

#include <algorithm>
#include <cmath>

namespace toolkit {

void BoxGlyphSource::glyphs(const TextLayout& layout, Offset topLeft, const raster::DeviceTransform& toDevice,
                            const std::function<void(const raster::GlyphMask&)>& draw) const {
  const TextShaper& shaper = TextShaper::current();
  const double ascent = shaper.metrics(layout.style).ascent;
  for (const TextLine& line : layout.lines) {
    const std::vector<std::string> codePoints = splitCodePoints(line.text);
    const std::vector<double> carets = shaper.caretOffsets(line.text, layout.style);
    for (std::size_t i = 0; i < codePoints.size() && i + 1 < carets.size(); ++i) {
      if (codePoints[i] == " ") continue;
      const Offset a = toDevice.apply({topLeft.dx + line.left + carets[i], topLeft.dy + line.baseline - ascent});
      const Offset b = toDevice.apply({topLeft.dx + line.left + carets[i + 1], topLeft.dy + line.baseline});
      // Sorting the corners keeps the extents positive when the transform mirrors an axis.
      const double left = std::min(a.dx, b.dx), right = std::max(a.dx, b.dx);
      const double top = std::min(a.dy, b.dy), bottom = std::max(a.dy, b.dy);
      raster::GlyphMask mask;
      // Rounding outwards takes in partly covered pixels: a box from 1.25 to 3.5 spans pixels 1 to
      // 3, a width of 3.
      mask.left = int(std::floor(left));
      mask.top = int(std::floor(top));
      mask.width = int(std::ceil(right)) - mask.left;
      mask.height = int(std::ceil(bottom)) - mask.top;
      if (mask.width <= 0 || mask.height <= 0) continue;
      coverage_.assign(std::size_t(mask.width) * std::size_t(mask.height), 0);
      auto share = [](double from, double to, int pixel) {
        return std::max(0.0, std::min(to, pixel + 1.0) - std::max(from, double(pixel)));
      };
      for (int y = 0; y < mask.height; ++y) {
        const double cy = share(top, bottom, mask.top + y);
        for (int x = 0; x < mask.width; ++x) {
          // Coverage is the product of the pixel's two shares. In that box pixel 1 has a
          // horizontal share of 0.75, stored as 191 where the vertical share is full.
          const double c = cy * share(left, right, mask.left + x);
          coverage_[std::size_t(y) * std::size_t(mask.width) + std::size_t(x)] = std::uint8_t(c * 255 + 0.5);
        }
      }
      mask.coverage = coverage_.data();
      draw(mask);
    }
  }
}

}  // namespace toolkit
