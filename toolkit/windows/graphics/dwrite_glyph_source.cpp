/*
 * Turns the lines of a laid out text into coverage masks on whole device pixels. Each line's
 * DirectWrite layout comes from the shaper, and its glyph runs are split into colour layers where
 * the font has them. A glyph is snapped to a quarter pixel across and a whole pixel down; its mask
 * comes from the cache or from one analysis that fills all four quarter positions. The const
 * methods change the cache and the analysis counter without a lock.
 */
#include "toolkit/windows/graphics/dwrite_glyph_source.h"

#include <algorithm>
#include <cmath>

#include <dwrite_2.h>

namespace toolkit::windows {

namespace {

constexpr UINT32 kTextColorPaletteIndex = 0xFFFF;

Color ColorFrom(const DWRITE_COLOR_F& c) {
  auto channel = [](FLOAT v) { return int(std::lround(std::clamp(double(v), 0.0, 1.0) * 255)); };
  return Color::fromARGB(channel(c.a), channel(c.r), channel(c.g), channel(c.b));
}

// Rounds towards minus infinity, where `/` rounds towards zero: FloorDiv(-1, 4) is -1, not 0.
// Columns left of the origin need this, or they would be added to pixel 0. `b` must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

bool IsColorFace(IDWriteFontFace* face) {
  ComPtr<IDWriteFontFace2> face2;
  return SUCCEEDED(face->QueryInterface(IID_PPV_ARGS(&face2))) && face2->IsColorFont();
}

// Direct2D's choice for grayscale text of that size: the font's recommendation, outlines drawn as
// the symmetric mode draws large glyphs.
DWRITE_RENDERING_MODE RenderingModeFor(const GlyphKey& key, IDWriteRenderingParams* params) {
  DWRITE_RENDERING_MODE mode = DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC;
  // A glyph run analysis takes neither the outline nor the default mode, so both give way to the
  // symmetric one, as do missing parameters and a failed query.
  if (params == nullptr ||
      FAILED(key.face->GetRecommendedRenderingMode(key.em, key.scaleY, DWRITE_MEASURING_MODE_NATURAL, params, &mode)) ||
      mode == DWRITE_RENDERING_MODE_OUTLINE || mode == DWRITE_RENDERING_MODE_DEFAULT) {
    return DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC;
  }
  return mode;
}

}  // namespace

DWriteGlyphSource::DWriteGlyphSource(const DWriteTextShaper& shaper, std::size_t cacheBytes)
    : shaper_(shaper), factory_(DWriteFactory()), contrast_(TextContrast::OfSystem(factory_)), cache_(cacheBytes) {
  if (factory_ == nullptr) return;
  factory_->CreateRenderingParams(&renderingParams_);
  factory_->QueryInterface(IID_PPV_ARGS(&colorFactory_));
}

void DWriteGlyphSource::glyphs(const TextLayout& layout, Offset topLeft, const raster::DeviceTransform& toDevice,
                               const Draw& draw) const {
  // Written as a negation so that a NaN scale is turned away along with zero and mirrored ones.
  if (factory_ == nullptr || !(toDevice.sx > 0 && toDevice.sy > 0)) return;
  for (const TextLine& line : layout.lines) {
    if (line.text.empty()) continue;
    const DWriteTextShaper::Line shaped = shaper_.layoutLine(line.text, layout.style);
    if (!shaped.layout) continue;
    // Lifts the layout by its own baseline so that the two baselines meet: with topLeft.dy 20,
    // line.baseline 30 and shaped.baseline 15 the layout's top goes to 35, its baseline to 50.
    DrawGlyphRuns(shaped.layout.Get(), float(topLeft.dx + line.left),
                  float(topLeft.dy + line.baseline - shaped.baseline), toDevice,
                  [&](const GlyphRunAt& at) { drawRun(at, layout.style.color, toDevice, draw); });
  }
}

void DWriteGlyphSource::drawRun(const GlyphRunAt& at, Color textColor, const raster::DeviceTransform& toDevice,
                                const Draw& draw) const {
  if (at.run.fontFace == nullptr) return;
  ComPtr<IDWriteColorGlyphRunEnumerator> layers;
  const DWRITE_MATRIX transform{FLOAT(toDevice.sx), 0, 0, FLOAT(toDevice.sy), FLOAT(toDevice.tx), FLOAT(toDevice.ty)};
  // The translation also fails for a run without colour glyphs, such as plain letters in a colour
  // font; such a run goes on to the plain drawing below.
  if (colorFactory_ && IsColorFace(at.run.fontFace) &&
      SUCCEEDED(colorFactory_->TranslateColorGlyphRun(at.originX, at.originY, &at.run, at.description,
                                                      DWRITE_MEASURING_MODE_NATURAL, &transform, 0, &layers))) {
    BOOL more = FALSE;
    const DWRITE_COLOR_GLYPH_RUN* layer = nullptr;
    while (SUCCEEDED(layers->MoveNext(&more)) && more && SUCCEEDED(layers->GetCurrentRun(&layer)) && layer) {
      const std::optional<Color> own =
          layer->paletteIndex == kTextColorPaletteIndex ? std::nullopt : std::optional(ColorFrom(layer->runColor));
      drawGlyphs(layer->glyphRun, layer->baselineOriginX, layer->baselineOriginY, own.value_or(textColor), own,
                 toDevice, draw);
    }
    return;
  }
  drawGlyphs(at.run, at.originX, at.originY, textColor, std::nullopt, toDevice, draw);
}

void DWriteGlyphSource::drawGlyphs(const DWRITE_GLYPH_RUN& run, float originX, float originY, Color color,
                                   const std::optional<Color>& maskColor, const raster::DeviceTransform& toDevice,
                                   const Draw& draw) const {
  if (run.fontFace == nullptr || run.glyphIndices == nullptr) return;
  const bool rightToLeft = (run.bidiLevel & 1) != 0;
  // Face, size, scale and contrast level hold for the whole run; only glyph and phase change in
  // the loop. The translation is not part of the key, so moved text can reuse its masks.
  GlyphKey key{run.fontFace, 0, run.fontEmSize, float(toDevice.sx), float(toDevice.sy), 0,
               std::uint8_t(contrast_.levelOf(color))};
  double pen = originX;
  for (UINT32 i = 0; i < run.glyphCount; ++i) {
    const double advance = run.glyphAdvances ? run.glyphAdvances[i] : 0;
    const DWRITE_GLYPH_OFFSET offset = run.glyphOffsets ? run.glyphOffsets[i] : DWRITE_GLYPH_OFFSET{};
    double x = pen;
    // A right-to-left run grows leftwards from its origin: from 100, an advance of 8 puts the
    // first glyph at 92, and the next one starts from there.
    if (rightToLeft) {
      pen -= advance;
      x = pen - offset.advanceOffset;
    } else {
      x = pen + offset.advanceOffset;
      pen += advance;
    }
    // Splits the position into pixel and quarter: 10.3 gives 41 quarters, column 10 and phase 1;
    // -0.25 gives -1, column -1 and phase 3, as the shift rounds down.
    const long long quarters = std::llround((x * toDevice.sx + toDevice.tx) * 4);
    const long long originColumn = quarters >> 2;
    const long long baselineRow = std::llround((originY - offset.ascenderOffset) * toDevice.sy + toDevice.ty);
    key.glyph = run.glyphIndices[i];
    key.phase = std::uint8_t(quarters & 3);
    const GlyphBitmap& bitmap = bitmapFor(key);
    if (bitmap.width == 0) continue;
    // The mask borrows the cached coverage, which the next bitmapFor may drop, so `draw` has to
    // use it before returning.
    draw(raster::GlyphMask{int(originColumn + bitmap.left), int(baselineRow + bitmap.top), bitmap.width,
                           bitmap.height, bitmap.coverage.data(), nullptr, maskColor});
  }
}

const GlyphBitmap& DWriteGlyphSource::bitmapFor(const GlyphKey& key) const {
  if (const GlyphBitmap* kept = cache_.find(key)) return *kept;
  std::array<GlyphBitmap, kPhases> phases = rasterize(key);
  GlyphKey other = key;
  for (std::uint8_t phase = 0; phase < kPhases; ++phase) {
    other.phase = phase;
    if (phase != key.phase && !cache_.find(other)) cache_.insert(other, key.face, std::move(phases[phase]));
  }
  // The requested phase goes in last: inserted earlier, it could be dropped to make room for the
  // others, and the returned reference with it.
  return cache_.insert(key, key.face, std::move(phases[key.phase]));
}

std::array<GlyphBitmap, DWriteGlyphSource::kPhases> DWriteGlyphSource::rasterize(const GlyphKey& key) const {
  ++analyses_;
  const DWRITE_RENDERING_MODE mode = RenderingModeFor(key, renderingParams_.Get());
  const bool aliased = mode == DWRITE_RENDERING_MODE_ALIASED;
  const DWRITE_TEXTURE_TYPE type = aliased ? DWRITE_TEXTURE_ALIASED_1x1 : DWRITE_TEXTURE_CLEARTYPE_3x1;
  // Drawn kPhases times as wide, each phase's columns gathered from it: DirectWrite under Wine
  // places glyphs on whole pixels whatever their origin. Aliased glyphs stay on whole pixels.
  const int oversampling = aliased ? 1 : kPhases;
  const UINT16 glyph = key.glyph;
  const FLOAT advance = 0;
  const DWRITE_GLYPH_OFFSET offset{};
  const DWRITE_GLYPH_RUN run{key.face, key.em, 1, &glyph, &advance, &offset, FALSE, 0};
  const DWRITE_MATRIX wide{FLOAT(oversampling * key.scaleX), 0, 0, key.scaleY, 0, 0};
  ComPtr<IDWriteGlyphRunAnalysis> analysis;
  RECT bounds{};
  if (FAILED(factory_->CreateGlyphRunAnalysis(&run, 1, &wide, mode, DWRITE_MEASURING_MODE_NATURAL, 0, 0, &analysis)) ||
      FAILED(analysis->GetAlphaTextureBounds(type, &bounds)) || bounds.right <= bounds.left ||
      bounds.bottom <= bounds.top) {
    return {};
  }
  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  const std::size_t channels = aliased ? 1 : 3;
  std::vector<std::uint8_t> texture(std::size_t(width) * std::size_t(height) * channels);
  if (FAILED(analysis->CreateAlphaTexture(type, &bounds, texture.data(), UINT32(texture.size())))) return {};
  const std::array<std::uint8_t, 256>& weighted = contrast_.table(key.level);
  std::array<GlyphBitmap, kPhases> phases;
  for (int phase = 0; phase < kPhases; ++phase) {
    // Aliased glyphs take the nearest pixel: phases 0 and 1 stay, 2 and 3 move one to the right.
    GlyphBitmap& bitmap = phases[phase];
    // The wide texture's column w lies at (w + shift) / oversampling device pixels from the origin.
    const int shift = aliased ? (phase >= kPhases / 2 ? 1 : 0) : phase;
    auto column = [&](int w) { return FloorDiv(w + shift, oversampling); };
    // With four columns to a pixel, phase 1 and bounds from -2 to 7, columns -2 to 6 fall on
    // pixels -1 to 1: left is -1 and width 3.
    bitmap.left = column(bounds.left);
    bitmap.top = bounds.top;
    bitmap.width = column(bounds.right - 1) - bitmap.left + 1;
    bitmap.height = height;
    bitmap.coverage.assign(std::size_t(bitmap.width) * std::size_t(height), 0);
    std::vector<int> sums(std::size_t(bitmap.width));
    for (int y = 0; y < height; ++y) {
      std::fill(sums.begin(), sums.end(), 0);
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* texel = &texture[(std::size_t(y) * width + x) * channels];
        const int coverage = channels == 3 ? (texel[0] + texel[1] + texel[2] + 1) / 3 : texel[0];
        sums[std::size_t(column(bounds.left + x) - bitmap.left)] += coverage;
      }
      std::uint8_t* row = &bitmap.coverage[std::size_t(y) * bitmap.width];
      for (int c = 0; c < bitmap.width; ++c) {
        // Divides by the full oversampling even at the edges, where columns missing from a pixel
        // count as empty: two of four at 255 give (510 + 2) / 4 = 128. Four at 255 give 255, so
        // the table index stays in range.
        row[c] = weighted[(sums[std::size_t(c)] + oversampling / 2) / oversampling];
      }
    }
  }
  return phases;
}

}  // namespace toolkit::windows
