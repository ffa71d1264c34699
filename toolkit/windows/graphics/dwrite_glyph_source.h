// The software canvas's text on Windows: the glyphs of DirectWrite's layouts, placed as D2DCanvas
// draws them, rasterized once each into grayscale coverage weighted as Direct2D weights it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "toolkit/raster/glyph_source.h"
#include "toolkit/windows/graphics/dwrite_glyph_runs.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"
#include "toolkit/windows/graphics/glyph_mask_cache.h"
#include "toolkit/windows/graphics/text_contrast.h"

namespace toolkit::windows {

// Used from one thread at a time.
class DWriteGlyphSource : public raster::GlyphSource {
 public:
  static constexpr std::size_t kDefaultCacheBytes = std::size_t(4) << 20;

  explicit DWriteGlyphSource(const DWriteTextShaper& shaper = DWriteTextShaper::shared(),
                             std::size_t cacheBytes = kDefaultCacheBytes);

  void glyphs(const TextLayout& layout, Offset topLeft, const raster::DeviceTransform& toDevice,
              const std::function<void(const raster::GlyphMask&)>& draw) const override;

  struct Counters {
    std::uint64_t analyses = 0;  // DirectWrite's glyph run analyses so far
    std::size_t masks = 0;       // kept now
    std::size_t bytes = 0;
  };
  Counters counters() const { return {analyses_, cache_.size(), cache_.bytes()}; }

 private:
  using Draw = std::function<void(const raster::GlyphMask&)>;
  // A colour font's run as its layers, others as they are.
  void drawRun(const GlyphRunAt& at, Color textColor, const raster::DeviceTransform& toDevice,
               const Draw& draw) const;
  // `maskColor`: the colour handed with each mask (none: the text's); `color`: what it is drawn in.
  void drawGlyphs(const DWRITE_GLYPH_RUN& run, float originX, float originY, Color color,
                  const std::optional<Color>& maskColor, const raster::DeviceTransform& toDevice,
                  const Draw& draw) const;
  // Every phase of a glyph comes from one analysis.
  static constexpr int kPhases = 4;
  const GlyphBitmap& bitmapFor(const GlyphKey& key) const;
  std::array<GlyphBitmap, kPhases> rasterize(const GlyphKey& key) const;

  const DWriteTextShaper& shaper_;
  IDWriteFactory* factory_;
  ComPtr<IDWriteFactory2> colorFactory_;
  ComPtr<IDWriteRenderingParams> renderingParams_;
  TextContrast contrast_;
  mutable GlyphMaskCache cache_;
  mutable std::uint64_t analyses_ = 0;
};

}  // namespace toolkit::windows
