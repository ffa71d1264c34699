// The toolkit's Canvas drawn by our own rasterizer into a Pixmap (premultiplied, device pixels):
// the window's path where Direct2D is slow or fails. Shapes are antialiased with exact area
// coverage; rectangle clips keep the pixels whose centres they hold, rounded clips and layers draw
// through buffers over their clipped bounds only, all kept in the RasterCache across frames.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/raster/glyph_source.h"
#include "toolkit/raster/pixmap.h"
#include "toolkit/raster/raster_cache.h"
#include "toolkit/raster/span_painter.h"
#include "toolkit/rendering/canvas.h"

namespace toolkit::raster {

class SoftwareCanvas : public Canvas {
 public:
  // Draws on `target`, `deviceScale` of its pixels to a logical one, with the buffers of `cache`;
  // text through `glyphs` (null: text is left out). `origin`: where the logical origin lies on the
  // target, in device pixels.
  SoftwareCanvas(Pixmap& target, double deviceScale, RasterCache& cache, const GlyphSource* glyphs = nullptr,
                 Offset origin = {});
  ~SoftwareCanvas() override;
  SoftwareCanvas(const SoftwareCanvas&) = delete;
  SoftwareCanvas& operator=(const SoftwareCanvas&) = delete;

  // Closes the layers still open (composites them) and the saves.
  void finish();
  // The frame draws only `area` (logical pixels of the target): pixels outside it keep what they
  // had, and calls that reach wholly outside it are left out.
  void setDrawnArea(const Rect& area);
  std::optional<Rect> drawnArea() const override { return drawnArea_; }
  // What the frame shows in `box` (device pixels within the target) as drawn so far, row by row
  // into `out`: the target with the layers still open composited over it as their restores will,
  // the shadow held back drawn first (as the next call would).
  void readShown(const IntRect& box, std::vector<std::uint32_t>& out);

  void save() override;
  void restore() override;
  void saveLayer(double opacity) override;
  void translate(double dx, double dy) override;
  void scale(double sx, double sy) override;
  void clipRect(const Rect& rect) override;
  void clipRRect(const RRect& rrect) override;
  void drawRect(const Rect& rect, const Paint& paint) override;
  void drawRRect(const RRect& rrect, const Paint& paint) override;
  void drawCircle(Offset center, double radius, const Paint& paint) override;
  void drawLine(Offset from, Offset to, const Paint& paint) override;
  void drawPath(const Path& path, const Paint& paint) override;
  void drawShadow(const RRect& rrect, const BoxShadow& shadow) override;
  void drawImage(const ImageRef& image, const Rect& destination, double opacity) override;
  void drawText(const TextLayout& layout, Offset topLeft) override;
  // From kept pixels where what lies beneath the recording's pixels is one colour, and no rounded
  // clip cuts them: the kept ones were drawn over that colour, so they are what drawing it call by
  // call there gives.
  bool drawKeptPicture(const Picture& picture, Offset at) override;

 private:
  struct State {
    DeviceTransform transform;
    IntRect clip;                         // pixels drawn (device)
    int roundedClip = -1;                 // the innermost rounded clip (none: only `clip`)
    std::size_t layers = 0;               // layers open
    bool opensLayer = false;
    unsigned layerOpacity = 255;
  };
  State& state() { return states_.back(); }
  const State& state() const { return states_.back(); }
  Surface surface() const;
  Rect toDevice(const Rect& r) const;
  // The pixels a call reaching `reach` (logical) may change: none when it is wholly clipped away.
  IntRect visibleBox(const Rect& reach) const;
  double tolerance() const;
  // The rounded clips' coverage for drawing within `box`: none where every pixel of it is whole.
  const CoverageMask* clipMaskFor(const IntRect& box);
  const CoverageMask& builtClipMask(int index);
  SpanPainter painterFor(const IntRect& box, std::uint32_t color, const RowShader* shader);
  // Fills `outline` (logical) within `box` in `color` or through `shader`.
  void fillOutline(const Outline& outline, const IntRect& box, std::uint32_t color, const RowShader* shader);
  // Fills or strokes a shape traced by `trace` into an outline, with the paint over `bounds`.
  template <class Trace>
  void paintShape(const Paint& paint, const Rect& bounds, const Rect& reach, Trace&& trace);
  // Pixels the drawing after a shadow covers opaquely: two bands of a rounded rectangle's inside.
  struct Hidden {
    IntRect wide, tall;
  };
  // What an opaque fill of `shape` will cover (none: not such a fill).
  std::optional<Hidden> hiddenBy(const RRect& shape, const Paint& paint);
  // Draws the shadow held back, leaving out the pixels `hidden` (the next drawing's).
  void drawHeldShadow(const std::optional<Hidden>& hidden = std::nullopt);
  // Where a mask of `around` (device pixels) blurred by `sigma` (logical) lies, its reach included.
  struct BlurPlacement {
    int x, y, width, height;
    double sigmaX, sigmaY;  // device pixels
  };
  BlurPlacement blurPlacement(const IntRect& around, double sigma) const;
  // `shape` (logical, moved by `shift` device pixels) rasterized there and blurred, in the cache's
  // scratch mask.
  CoverageMask& blurredCoverage(const Outline& shape, const BlurPlacement& at, Offset shift = {});
  // The rounded rectangle's mask blurred by `sigma` (logical), drawn in the paint's colours.
  void drawBlurredRRect(const RRect& rrect, double sigma, std::uint32_t color, const RowShader* shader,
                        const IntRect& box, const Hidden* hidden = nullptr);
  // `mask` placed at (`x`, `y`), within `box` and out of `hidden`; `flats`: the mask's runs of one
  // coverage, a row each.
  void drawMask(const CoverageMask& mask, int x, int y, const IntRect& box, std::uint32_t color,
                const RowShader* shader, const std::vector<BlurredMask::Flat>* flats = nullptr,
                const Hidden* hidden = nullptr);
  void compositeLayer(const State& closed);

  Pixmap& target_;
  double deviceScale_;
  RasterCache& cache_;
  const GlyphSource* glyphs_;
  std::vector<State> states_;
  std::optional<Rect> drawnArea_;
  // A shadow waits for the next call: a card's opaque fill hides most of it.
  struct HeldShadow {
    RRect rrect;
    BoxShadow shadow;
  };
  std::optional<HeldShadow> heldShadow_;
};

}  // namespace toolkit::raster
