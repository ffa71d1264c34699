/*
 * Turns paint callbacks into frames in a window, through a Direct2D window target or through a
 * buffer in memory that GDI copies out. Render picks the path on each call, makes the target when
 * one is needed and tries at most twice, so a lost target can be replaced within the same call.
 * hardwareFailed_ only goes from false to true, so a window that has left hardware does not return
 * to it. frameKept_ links one frame to the next: it is set once a software frame is drawn and
 * copied out, and partial redraws and PresentAgain depend on it.
 */
#include "toolkit/windows/graphics/window_renderer.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "toolkit/raster/software_canvas.h"

namespace toolkit::windows {

WindowRenderer::WindowRenderer(HWND window, Software software) : window_(window), softwareDrawing_(software) {
  wchar_t value[8] = {};
  // Only the first character counts: "1" and "10" both rule out hardware, while "0" or an unset
  // variable leaves the choice to the Wine test.
  if (GetEnvironmentVariableW(L"QUORVEL_SOFTWARE_RENDERING", value, 8) > 0 && value[0] == L'1') hardwareFailed_ = true;
  if (RunningUnderWine()) hardwareFailed_ = true;
}

WindowRenderer::~WindowRenderer() = default;

void WindowRenderer::forceSoftware() {
  hardwareFailed_ = true;
  // A hardware target is dropped so that the next Render takes the software path; a software
  // target can stay.
  if (target_ && !software_) discardTarget();
}

D2D1_SIZE_U WindowRenderer::pixelSize() const {
  // Both sides start at -1, so the client rectangle is asked until Resize has stored a size. A
  // stored 0 counts as known.
  if (width_ >= 0 && height_ >= 0) return D2D1::SizeU(UINT32(width_), UINT32(height_));
  RECT client{};
  GetClientRect(window_, &client);
  return D2D1::SizeU(UINT32(std::max<LONG>(0, client.right - client.left)),
                     UINT32(std::max<LONG>(0, client.bottom - client.top)));
}

void WindowRenderer::Resize(int widthPx, int heightPx) {
  width_ = std::max(0, widthPx);
  height_ = std::max(0, heightPx);
  // The kept pixels no longer match the window, whichever path drew them. The rasterizer's own
  // buffer is replaced later, when renderRaster sees the new size.
  frameKept_ = false;
  if (software_) {
    discardTarget();  // the bitmap has the old size
  } else if (hwndTarget_ && FAILED(hwndTarget_->Resize(D2D1::SizeU(UINT32(width_), UINT32(height_))))) {
    discardTarget();
  }
}

bool WindowRenderer::PresentAgain() {
  if (!software_ || !frameKept_) return false;
  // Else the window may show less than the frame holds.
  if (softwareBitmap_) {
    // No areas are passed, so the whole frame is copied. A failed copy clears frameKept_, which
    // makes the next frame a whole one.
    frameKept_ = presentSoftwareFrame();
  } else {
    frameKept_ = present(reinterpret_cast<const BYTE*>(frame_.pixels.data()), UINT(frame_.width), UINT(frame_.height),
                         nullptr);
  }
  return frameKept_;
}

DWriteGlyphSource::Counters WindowRenderer::glyphCounters() const {
  return glyphs_ ? glyphs_->counters() : DWriteGlyphSource::Counters{};
}

const DWriteGlyphSource& WindowRenderer::glyphs() {
  if (!glyphs_) {
    // The shaper the frames' text was laid out with.
    const auto* current = dynamic_cast<const DWriteTextShaper*>(&TextShaper::current());
    // The shaper is chosen once, when the source is made; one made current later has no effect
    // here. If the current shaper is of another kind the cast gives null and the shared one
    // serves.
    glyphs_ = std::make_unique<DWriteGlyphSource>(current ? *current : DWriteTextShaper::shared());
  }
  return *glyphs_;
}

// Bitmaps and offscreens belong to the target they were made with and cannot be drawn by another,
// so they go with it. target_ and hwndTarget_ can hold the same object, so both must be reset to
// release it. software_ is left alone.
void WindowRenderer::discardTarget() {
  frameKept_ = false;
  bitmaps_.clear();
  offscreens_.clear();
  target_.Reset();
  hwndTarget_.Reset();
  softwareBitmap_.Reset();
}

bool WindowRenderer::createSoftwareTarget(D2D1_SIZE_U size) {
  IWICImagingFactory* wic = WicFactory();
  if (!wic) return false;
  // WIC makes no bitmap with an empty side, so a window whose client area is empty gets one of at
  // least 1 by 1.
  const UINT width = std::max<UINT>(1, size.width), height = std::max<UINT>(1, size.height);
  if (FAILED(wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &softwareBitmap_))) {
    return false;
  }
  const auto properties = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_SOFTWARE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
  if (FAILED(D2DFactory()->CreateWicBitmapRenderTarget(softwareBitmap_.Get(), properties, &target_))) {
    // The bitmap must not outlive a failed target: elsewhere a set softwareBitmap_ means that
    // Direct2D drew the software frame, and an empty one that the rasterizer did.
    softwareBitmap_.Reset();
    return false;
  }
  return true;
}

bool WindowRenderer::presentSoftwareFrame(const std::vector<RECT>* areas) {
  UINT width = 0, height = 0;
  if (FAILED(softwareBitmap_->GetSize(&width, &height))) return false;
  // The bitmap's own pixels when it lends them; else a copy in the buffer kept for it.
  ComPtr<IWICBitmapLock> lock;
  const WICRect whole{0, 0, INT(width), INT(height)};
  const BYTE* pixels = nullptr;
  UINT stride = width * 4;
  if (SUCCEEDED(softwareBitmap_->Lock(&whole, WICBitmapLockRead, &lock))) {
    UINT size = 0;
    BYTE* data = nullptr;
    // Lent rows are used only when packed without padding, because present gives GDI no stride: a
    // bitmap 100 pixels wide must have a stride of exactly 400.
    if (SUCCEEDED(lock->GetDataPointer(&size, &data)) && SUCCEEDED(lock->GetStride(&stride)) && data &&
        stride == width * 4 && size >= size_t(stride) * height) {
      // This points into the locked bitmap, so lock has to stay held until present has returned.
      pixels = data;
    }
  }
  if (!pixels) {
    // The lock may be held even though its layout was refused, so it is released before CopyPixels
    // reads the bitmap. GetStride may have changed stride, which is why it is computed again.
    lock.Reset();
    stride = width * 4;
    if (frameBuffer_.size() != size_t(stride) * height) {
      frameBuffer_.assign(size_t(stride) * height, 0);
      ++frameBuffersCreated_;
    }
    if (FAILED(softwareBitmap_->CopyPixels(nullptr, stride, UINT(frameBuffer_.size()), frameBuffer_.data()))) {
      return false;
    }
    pixels = frameBuffer_.data();
  }
  return present(pixels, width, height, areas);
}

bool WindowRenderer::present(const BYTE* pixels, UINT width, UINT height, const std::vector<RECT>* areas) {
  if (!pixels || width == 0 || height == 0) return false;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = LONG(width);
  info.bmiHeader.biHeight = -LONG(height);  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  // With 32 bits and BI_RGB, GDI ignores the fourth byte of each pixel, so alpha is not blended
  // into the window.
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(window_);
  if (!dc) return false;
  // Each area's pixels alone, without a clip region: the device context keeps no state of ours.
  bool copied = true;
  if (areas) {
    for (const RECT& area : *areas) {
      // The source row is counted from the bottom edge: in a frame 600 high, an area from row 100
      // to row 150 passes 600 - 150 = 450. The call stands before "&& copied" so that the
      // remaining areas are still copied after one fails.
      copied = SetDIBitsToDevice(dc, area.left, area.top, DWORD(area.right - area.left), DWORD(area.bottom - area.top),
                                 area.left, int(height) - area.bottom, 0, height, pixels, &info, DIB_RGB_COLORS) > 0 &&
               copied;
    }
  } else {
    copied = SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, pixels, &info, DIB_RGB_COLORS) > 0;
  }
  ReleaseDC(window_, dc);
  return copied;
}

std::vector<BYTE> WindowRenderer::keptFramePixels() const {
  // Software without a bitmap means the rasterizer's frame, whose pixels take four bytes each.
  if (software_ && !softwareBitmap_) {
    if (!frameKept_) return {};
    const BYTE* bytes = reinterpret_cast<const BYTE*>(frame_.pixels.data());
    return std::vector<BYTE>(bytes, bytes + frame_.pixels.size() * 4);
  }
  UINT width = 0, height = 0;
  if (!software_ || !softwareBitmap_ || !frameKept_ || FAILED(softwareBitmap_->GetSize(&width, &height))) return {};
  std::vector<BYTE> pixels(size_t(width) * height * 4);
  if (FAILED(softwareBitmap_->CopyPixels(nullptr, width * 4, UINT(pixels.size()), pixels.data()))) return {};
  return pixels;
}

// Tries hardware unless it was ruled out, then falls back within the same call. For
// Software::raster a false result is not an error: Render finds hardwareFailed_ set and goes on to
// renderRaster.
bool WindowRenderer::createTarget() {
  ID2D1Factory* factory = D2DFactory();
  if (!factory) {
    lastError_ = "Direct2D is not available";
    return false;
  }
  const auto hwndProperties = D2D1::HwndRenderTargetProperties(window_, pixelSize());
  // Stays a failure when hardware is skipped, which leads to the software branch below.
  HRESULT hr = E_FAIL;
  if (!hardwareFailed_) {
    hr = factory->CreateHwndRenderTarget(D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_HARDWARE),
                                         hwndProperties, &hwndTarget_);
    software_ = false;
    if (SUCCEEDED(hr)) target_ = hwndTarget_;
  }
  if (FAILED(hr)) {
    hardwareFailed_ = true;
    hwndTarget_.Reset();
    software_ = true;
    if (softwareDrawing_ == Software::raster) return false;  // the rasterizer needs no target
    if (!createSoftwareTarget(pixelSize())) {
      lastError_ = "No Direct2D target for the window";
      discardTarget();
      return false;
    }
  }
  ++targetsCreated_;
  return true;
}

// No value asks for a whole frame, while an empty list says that nothing visible changed. Pixels
// outside the areas are reused as they stand, so the kept frame must have been drawn with the same
// dpi and background.
std::optional<std::vector<RECT>> WindowRenderer::partialAreas(const FrameDamage& damage, double dpiScale) const {
  const FLOAT dpi = FLOAT(96.0 * dpiScale);
  if (!software_ || !frameKept_ || damage.isWhole() || dpi != keptDpi_ || !(background_ == keptBackground_)) {
    return std::nullopt;
  }
  UINT width = 0, height = 0;
  if (!softwareBitmap_) {
    width = UINT(frame_.width);
    height = UINT(frame_.height);
  } else if (FAILED(softwareBitmap_->GetSize(&width, &height))) {
    return std::nullopt;
  }
  std::vector<RECT> areas;
  // Overlapping areas are counted twice. Above 60 percent of the window the pieces are given up:
  // for 1000 by 800 pixels, a sum of 480000 is still drawn in parts and 480001 is not.
  long long pixels = 0;
  for (const Rect& area : damage.areas()) {
    const raster::IntRect redrawn = raster::IntRect::redrawnFor(area, dpiScale, int(width), int(height));
    // Empty areas are skipped, so the list can end up empty even though the damage named some.
    if (redrawn.empty()) continue;
    const RECT r{redrawn.left, redrawn.top, redrawn.right, redrawn.bottom};
    areas.push_back(r);
    pixels += (long long)(r.right - r.left) * (r.bottom - r.top);
  }
  // Most of the window: one whole frame costs less than its pieces.
  if (pixels * 10 > (long long)width * height * 6) return std::nullopt;
  return areas;
}

HRESULT WindowRenderer::drawFrame(const std::function<void(Canvas&)>& paint,
                                  const std::optional<std::vector<RECT>>& areas, double dpiScale) {
  const D2D1_COLOR_F background =
      D2D1::ColorF(background_.red() / 255.f, background_.green() / 255.f, background_.blue() / 255.f, 1.f);
  target_->BeginDraw();
  target_->SetTransform(D2D1::IdentityMatrix());
  // An exception from paint is held until the clips are popped and EndDraw has closed the frame,
  // as BeginDraw must be matched. Areas after the failure are cleared but not painted.
  std::exception_ptr failure;
  auto drawWithin = [&](const RECT* area) {
    if (area) {
      // The target's dpi turns these logical units back into pixels: at a dpiScale of 1.5, a left
      // edge at pixel 300 is passed as 200.
      const D2D1_RECT_F dips = D2D1::RectF(FLOAT(area->left / dpiScale), FLOAT(area->top / dpiScale),
                                           FLOAT(area->right / dpiScale), FLOAT(area->bottom / dpiScale));
      // Clear obeys this clip too, so the rest of the kept frame survives. The aliased mode keeps
      // the edges from blending with the pixels beside them.
      target_->PushAxisAlignedClip(dips, D2D1_ANTIALIAS_MODE_ALIASED);
    }
    target_->Clear(background);
    {
      D2DCanvas canvas(target_.Get(), nullptr, &bitmaps_, &offscreens_, &geometries_);
      if (area) {
        canvas.setDrawnArea({area->left / dpiScale, area->top / dpiScale, (area->right - area->left) / dpiScale,
                             (area->bottom - area->top) / dpiScale});
      }
      try {
        if (!failure) paint(canvas);
      } catch (...) {
        failure = std::current_exception();
      }
      // Runs after a failed paint as well, and before the area's clip is popped.
      canvas.finish();
    }
    if (area) target_->PopAxisAlignedClip();
  };
  if (areas) {
    for (const RECT& area : *areas) drawWithin(&area);
  } else {
    drawWithin(nullptr);
  }
  const HRESULT hr = target_->EndDraw();
  if (failure) std::rethrow_exception(failure);
  return hr;
}

bool WindowRenderer::renderRaster(const std::function<void(Canvas&)>& paint, double dpiScale,
                                  const FrameDamage& damage) {
  // This path can run without createTarget ever being called, and partialAreas refuses to work
  // unless software_ is set.
  software_ = true;
  const D2D1_SIZE_U size = pixelSize();
  const int width = int(std::max<UINT32>(1, size.width)), height = int(std::max<UINT32>(1, size.height));
  if (frame_.width != width || frame_.height != height) {
    // A fresh buffer holds nothing of the last frame, so this must be cleared before partialAreas
    // reads it.
    frameKept_ = false;
    frame_.reset(width, height);
    ++frameBuffersCreated_;
  }
  const std::optional<std::vector<RECT>> areas = partialAreas(damage, dpiScale);
  if (areas && areas->empty()) {  // nothing that shows changed: the window keeps its pixels
    lastFramePixels_ = 0;
    return true;
  }
  frameKept_ = false;  // until this frame is drawn and shown: a failure makes the next one whole
  // Alpha is forced to opaque: a background of 0x00336699 fills with 0xFF336699.
  const std::uint32_t background = 0xFF000000u | (background_.argb & 0xFFFFFFu);
  const DWriteGlyphSource& text = glyphs();
  std::exception_ptr failure;
  auto drawWithin = [&](const RECT& area) {
    // Only the area's own span of each row is filled; the pixels beside it still belong to the
    // last frame.
    for (int y = area.top; y < area.bottom; ++y) std::fill(frame_.row(y) + area.left, frame_.row(y) + area.right, background);
    raster::SoftwareCanvas canvas(frame_, dpiScale, rasterCache_, &text);
    canvas.setDrawnArea({area.left / dpiScale, area.top / dpiScale, (area.right - area.left) / dpiScale,
                         (area.bottom - area.top) / dpiScale});
    try {
      if (!failure) paint(canvas);
    } catch (...) {
      failure = std::current_exception();
    }
    canvas.finish();
  };
  lastFramePixels_ = 0;
  // Without partial areas one rectangle covers the whole frame, so both cases share the same
  // drawing and counting.
  for (const RECT& area : areas.value_or(std::vector<RECT>{RECT{0, 0, width, height}})) {
    drawWithin(area);
    lastFramePixels_ += (long long)(area.right - area.left) * (area.bottom - area.top);
  }
  // Thrown before the copy, so a half-painted frame does not reach the window, and frameKept_
  // stays false.
  if (failure) std::rethrow_exception(failure);
  if (!present(reinterpret_cast<const BYTE*>(frame_.pixels.data()), UINT(width), UINT(height), areas ? &*areas : nullptr)) {
    lastError_ = "Copying the frame into the window failed";
    return false;
  }
  frameKept_ = true;
  // Recorded only after success, as partialAreas compares the next frame with what the window
  // really shows.
  keptDpi_ = FLOAT(96.0 * dpiScale);
  keptBackground_ = background_;
  lastError_.clear();
  return true;
}

bool WindowRenderer::Render(const std::function<void(Canvas&)>& paint, double dpiScale, const FrameDamage& damage) {
  // The drawing code divides by the scale, so zero and negative values become 1.
  if (dpiScale <= 0) dpiScale = 1.0;
  const FLOAT dpi = FLOAT(96.0 * dpiScale);
  // The second pass serves a lost target or hardware that failed while drawing. paint can
  // therefore run twice in one call and must be able to draw the same frame again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (hardwareFailed_ && softwareDrawing_ == Software::raster) return renderRaster(paint, dpiScale, damage);
    if (!target_ && !createTarget()) {
      // createTarget may have ruled out hardware just now, so the test is repeated before giving
      // up.
      if (hardwareFailed_ && softwareDrawing_ == Software::raster) return renderRaster(paint, dpiScale, damage);
      return false;
    }
    // Set on every pass, since the scale may have changed and a new target has not been given it
    // yet.
    target_->SetDpi(dpi, dpi);
    const std::optional<std::vector<RECT>> areas = partialAreas(damage, dpiScale);
    if (areas && areas->empty()) {  // nothing that shows changed: the window keeps its pixels
      lastFramePixels_ = 0;
      return true;
    }
    frameKept_ = false;  // until this frame is drawn and shown: a failure makes the next one whole
    const HRESULT hr = drawFrame(paint, areas, dpiScale);
    if (SUCCEEDED(hr)) {
      const D2D1_SIZE_U size = target_->GetPixelSize();
      lastFramePixels_ = areas ? 0 : (long long)size.width * size.height;
      for (const RECT& area : areas.value_or(std::vector<RECT>{})) {
        lastFramePixels_ += (long long)(area.right - area.left) * (area.bottom - area.top);
      }
      if (software_ && !presentSoftwareFrame(areas ? &*areas : nullptr)) {
        lastError_ = "Copying the frame into the window failed";
        return false;
      }
      // Stays false for hardware, so partialAreas asks for a whole frame there each time.
      frameKept_ = software_;
      keptDpi_ = dpi;
      keptBackground_ = background_;
      lastError_.clear();
      return true;
    }
    lastError_ = "Drawing the frame failed: " + HResultText(hr);
    // A lost device needs a new target of the same kind; any other failure of a hardware target
    // sends the window to a software one.
    if (hr != HRESULT(D2DERR_RECREATE_TARGET) && !software_) hardwareFailed_ = true;
    // software_ keeps its value through this call, so the next test still tells which kind of
    // target failed.
    discardTarget();
    if (hr != HRESULT(D2DERR_RECREATE_TARGET) && software_) return false;
  }
  return false;
}

}  // namespace toolkit::windows
