/*
 * Decides whether Direct2D alters the coverage of grayscale glyphs by comparing two sums of ink
 * for the letter O. Probe() lays the letter out and takes its glyph run; one helper draws the run
 * into a bitmap and adds up the darkness, the other adds up DirectWrite's own coverage. The answer
 * is computed on the first call and kept for the life of the process.
 */
#include "toolkit/windows/graphics/d2d_text_weight.h"

#include <cmath>
#include <optional>
#include <vector>

#include "toolkit/windows/graphics/dwrite_glyph_runs.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"

namespace toolkit::windows {

namespace {

// The bitmap's side in pixels. The probe's glyph must fit inside it whole: ink cut off at the edge
// would be missing from the drawn sum but not from the coverage sum.
constexpr UINT kSide = 48;

// The ink of `run` drawn black on white by Direct2D in grayscale, in fully inked pixels.
std::optional<double> InkDrawnByDirect2D(const DWRITE_GLYPH_RUN& run, D2D1_POINT_2F origin) {
  IWICImagingFactory* wic = WicFactory();
  ID2D1Factory* d2d = D2DFactory();
  ComPtr<IWICBitmap> bitmap;
  ComPtr<ID2D1RenderTarget> target;
  ComPtr<ID2D1SolidColorBrush> black;
  if (!wic || !d2d || FAILED(wic->CreateBitmap(kSide, kSide, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap)) ||
      FAILED(d2d->CreateWicBitmapRenderTarget(bitmap.Get(), D2D1::RenderTargetProperties(), &target)) ||
      FAILED(target->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0), &black))) {
    return std::nullopt;
  }
  target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
  target->BeginDraw();
  target->Clear(D2D1::ColorF(1, 1, 1));
  target->DrawGlyphRun(origin, &run, black.Get());
  ComPtr<IWICBitmapLock> lock;
  const WICRect all{0, 0, INT(kSide), INT(kSide)};
  UINT stride = 0, size = 0;
  BYTE* pixels = nullptr;
  // Drawing errors are reported by EndDraw, which also completes the drawing, so it has to come
  // before the pixels are locked.
  if (FAILED(target->EndDraw()) || FAILED(bitmap->Lock(&all, WICBitmapLockRead, &lock)) ||
      FAILED(lock->GetStride(&stride)) || FAILED(lock->GetDataPointer(&size, &pixels))) {
    return std::nullopt;
  }
  double ink = 0;
  for (UINT y = 0; y < kSide; ++y) {
    // Reads the green byte of each BGRA pixel; gray text has the same value in all three colours.
    // White 255 adds 0, black 0 adds 1, and 51 adds 0.8. Rows are found by stride, which may
    // exceed 4 * kSide.
    for (UINT x = 0; x < kSide; ++x) ink += (255 - pixels[y * stride + x * 4 + 1]) / 255.0;
  }
  return ink;
}

// The same ink as DirectWrite's coverage gives it, unweighted.
std::optional<double> InkOfCoverage(const DWRITE_GLYPH_RUN& run, D2D1_POINT_2F origin) {
  ComPtr<IDWriteGlyphRunAnalysis> analysis;
  RECT bounds{};
  if (FAILED(DWriteFactory()->CreateGlyphRunAnalysis(&run, 1, nullptr, DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC,
                                                     DWRITE_MEASURING_MODE_NATURAL, origin.x, origin.y, &analysis)) ||
      FAILED(analysis->GetAlphaTextureBounds(DWRITE_TEXTURE_CLEARTYPE_3x1, &bounds))) {
    return std::nullopt;
  }
  // This texture has three bytes for each pixel, one per horizontal third, so bounds of 20 x 22
  // need 1320 bytes.
  std::vector<BYTE> texture(std::size_t(bounds.right - bounds.left) * std::size_t(bounds.bottom - bounds.top) * 3);
  if (texture.empty() ||
      FAILED(analysis->CreateAlphaTexture(DWRITE_TEXTURE_CLEARTYPE_3x1, &bounds, texture.data(), UINT32(texture.size())))) {
    return std::nullopt;
  }
  double ink = 0;
  // Three full bytes add up to 1, which puts this sum in the same unit as the drawn one.
  for (BYTE value : texture) ink += value / (3 * 255.0);
  return ink;
}

bool Probe() {
  TextStyle style;
  style.fontSize = 28;
  const DWriteTextShaper::Line line = DWriteTextShaper::shared().layoutLine("O", style);
  std::optional<double> drawn, covered;
  DrawGlyphRuns(line.layout.Get(), 8, 4, {}, [&](const GlyphRunAt& at) {
    if (drawn) return;
    // Whole coordinates place the glyph alike on the pixel grid in both measurements.
    const D2D1_POINT_2F origin{std::round(at.originX), std::round(at.originY)};
    drawn = InkDrawnByDirect2D(at.run, origin);
    covered = InkOfCoverage(at.run, origin);
  });
  // Without an answer: as Direct2D on Windows does.
  if (!drawn || !covered || *covered <= 0) return true;
  // Up to 2 percent counts as rounding: 201 against 200 gives 0.005 and false, 210 against 200
  // gives 0.05 and true.
  return std::abs(*drawn / *covered - 1) > 0.02;
}

}  // namespace

bool Direct2DWeightsGrayscaleText() {
  static const bool weights = Probe();
  return weights;
}

}  // namespace toolkit::windows
