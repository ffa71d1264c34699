// The glyph runs DirectWrite draws a text layout with, handed over as the layout would draw them
// under a device transform (baselines snapped to its pixels).
#pragma once

#include <functional>

#include "toolkit/raster/glyph_source.h"
#include "toolkit/windows/graphics/graphics_factories.h"

namespace toolkit::windows {

// One run as IDWriteTextRenderer::DrawGlyphRun receives it; the origin in logical pixels.
struct GlyphRunAt {
  float originX = 0;
  float originY = 0;
  const DWRITE_GLYPH_RUN& run;
  const DWRITE_GLYPH_RUN_DESCRIPTION* description = nullptr;
};

// Draws `layout` with its origin at (x, y) through `each`. Underlines, strikethroughs and inline
// objects are left out.
HRESULT DrawGlyphRuns(IDWriteTextLayout* layout, float x, float y, const raster::DeviceTransform& toDevice,
                      const std::function<void(const GlyphRunAt&)>& each);

}  // namespace toolkit::windows
