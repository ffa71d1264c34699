// Draws frames into a window. A hardware Direct2D window target when one can be had; else
// software: the toolkit's own rasterizer draws into a pixel buffer that GDI copies into the window,
// which works wherever GDI does (also under Wine, whose window targets show nothing on a virtual X
// display and whose Direct2D costs about a millisecond a call). A target lost with the device
// (D2DERR_RECREATE_TARGET) is made again. Paint in logical pixels: Render's dpiScale maps them to
// the window's pixels. A software frame that knows what changed since the last one (its damage)
// draws and copies only those areas; the first frame, one after a resize, a new scale or background,
// a failure, or one that changes most of the window is drawn whole.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/raster/pixmap.h"
#include "toolkit/raster/raster_cache.h"
#include "toolkit/rendering/canvas.h"
#include "toolkit/rendering/frame_damage.h"
#include "toolkit/windows/graphics/d2d_canvas.h"
#include "toolkit/windows/graphics/dwrite_glyph_source.h"

namespace toolkit::windows {

class WindowRenderer {
 public:
  // What draws software frames: the rasterizer, or Direct2D into a WIC bitmap (for comparisons).
  enum class Software { raster, direct2d };
  explicit WindowRenderer(HWND window, Software software = Software::raster);
  ~WindowRenderer();
  WindowRenderer(const WindowRenderer&) = delete;
  WindowRenderer& operator=(const WindowRenderer&) = delete;

  // One frame, cleared to `background` first where it draws. False when nothing could be shown
  // (see lastError).
  bool Render(const std::function<void(Canvas&)>& paint, double dpiScale,
              const FrameDamage& damage = FrameDamage::whole());
  // The last frame shown again as it was (the window was uncovered or shown), without drawing.
  // False when there is none to show: a window target keeps no frame, so draw one.
  bool PresentAgain();
  // The window's client area in pixels (until called, the client rectangle at creation).
  void Resize(int widthPx, int heightPx);
  bool usesSoftware() const { return software_; }

  void setBackground(Color color) { background_ = color; }
  // Software only, as with QUORVEL_SOFTWARE_RENDERING=1 in the environment.
  void forceSoftware();
  const std::string& lastError() const { return lastError_; }
  // Targets made so far (a lost device makes another).
  int targetsCreated() const { return targetsCreated_; }
  // Direct2D's offscreens made for layers and rounded clips, and pixel buffers made for software frames.
  int offscreensCreated() const { return offscreens_.created(); }
  // Kept pictures of drawings that frames repeated, drawn so far.
  int picturesDrawn() const { return offscreens_.picturesDrawn(); }
  int frameBuffersCreated() const { return frameBuffersCreated_; }
  // Geometries made for paths, lines and unevenly rounded boxes; frames that draw them again
  // draw the kept ones.
  int geometriesMade() const { return geometries_.made(); }
  // What the rasterizer keeps across frames, and the glyph masks its text is drawn with.
  const raster::RasterCache& rasterCache() const { return rasterCache_; }
  DWriteGlyphSource::Counters glyphCounters() const;
  // Pixels the last frame drew and copied into the window.
  long long lastFramePixels() const { return lastFramePixels_; }
  // The last software frame's pixels (premultiplied BGRA, top-down rows); empty when none is kept.
  std::vector<BYTE> keptFramePixels() const;

 private:
  bool renderRaster(const std::function<void(Canvas&)>& paint, double dpiScale, const FrameDamage& damage);
  const DWriteGlyphSource& glyphs();
  bool createTarget();
  bool createSoftwareTarget(D2D1_SIZE_U size);
  // Areas of the window's pixels `damage` asks for; none: draw the whole frame.
  std::optional<std::vector<RECT>> partialAreas(const FrameDamage& damage, double dpiScale) const;
  HRESULT drawFrame(const std::function<void(Canvas&)>& paint, const std::optional<std::vector<RECT>>& areas,
                    double dpiScale);
  // Into the window: `areas` of the frame, or all of it.
  bool presentSoftwareFrame(const std::vector<RECT>* areas = nullptr);
  // `pixels` (top-down premultiplied BGRA rows of `width` pixels) into the window.
  bool present(const BYTE* pixels, UINT width, UINT height, const std::vector<RECT>* areas);
  void discardTarget();
  D2D1_SIZE_U pixelSize() const;

  HWND window_;
  Software softwareDrawing_;
  raster::Pixmap frame_;  // the rasterizer's frame
  raster::RasterCache rasterCache_;
  std::unique_ptr<DWriteGlyphSource> glyphs_;  // made with the first rasterized frame
  ComPtr<ID2D1HwndRenderTarget> hwndTarget_;
  ComPtr<IWICBitmap> softwareBitmap_;
  ComPtr<ID2D1RenderTarget> target_;  // the window target or the one over softwareBitmap_
  D2DBitmapCache bitmaps_;
  D2DOffscreens offscreens_;
  D2DGeometries geometries_;  // not bound to a target: kept while the window lives
  std::vector<BYTE> frameBuffer_;  // a Direct2D software frame's pixels, where the bitmap cannot lend its own
  bool software_ = false;
  bool frameKept_ = false;  // the software frame holds the last frame drawn, and the window shows it
  FLOAT keptDpi_ = 0;
  Color keptBackground_;
  long long lastFramePixels_ = 0;
  bool hardwareFailed_ = false;
  int width_ = -1;
  int height_ = -1;
  int targetsCreated_ = 0;
  int frameBuffersCreated_ = 0;
  Color background_ = Color(0xFFFFFFFF);
  std::string lastError_;
};

}  // namespace toolkit::windows
