/*
 * Renders a widget tree or a paint callback off screen and saves the result as a PNG. A session
 * installs its shaper, error handler and binding; settle() pumps frames on virtual time until none
 * is scheduled, and writePng() then attaches a canvas for one more frame, drawn by the software
 * rasterizer or by Direct2D. Both routes check the size first and pass premultiplied BGRA pixels
 * to the same WIC encoder. Exceptions thrown while settling or painting become a false result with
 * a text in `error`.
 */
#include "toolkit/windows/graphics/snapshot.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "toolkit/async/virtual_time_loop.h"
#include "toolkit/foundation/framework_error.h"
#include "toolkit/raster/software_canvas.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/windows/graphics/d2d_canvas.h"
#include "toolkit/windows/graphics/dwrite_glyph_source.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"

namespace toolkit::windows {

namespace {

// Limit for each side in device pixels: 16384 is accepted, 16385 refused.
constexpr int kMaxSnapshotSide = 16384;

// Errors the framework catches itself (a failed build) fail the snapshot too.
class FrameworkErrorsCaught {
 public:
  // Only the first error is kept, so the message names the earliest one. The handler captures
  // `this`, so the object has to stay in place until its destructor puts the previous handler
  // back.
  FrameworkErrorsCaught() : previous_(FrameworkError::onError()) {
    FrameworkError::onError() = [this](const FrameworkErrorDetails& details) {
      if (first_.empty()) first_ = details.exceptionAsString();
    };
  }
  ~FrameworkErrorsCaught() { FrameworkError::onError() = previous_; }
  // Throws the first error caught so far.
  void check() const {
    if (!first_.empty()) throw std::runtime_error(first_);
  }

 private:
  FrameworkError::Handler previous_;
  std::string first_;
};

// The result is false in every case, so that callers can return it directly; with a null `error`
// only the text is lost.
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// True means failure, the reverse of the other helpers here. A chain joined with || therefore
// stops at the first failing step and keeps that step's text, such as "Drawing failed:
// 0x8899000C".
bool failed(HRESULT hr, const char* what, std::string* error) {
  if (SUCCEEDED(hr)) return false;
  fail(error, std::string(what) + " failed: " + HResultText(hr));
  return true;
}

// The chain below makes the WIC calls in the order the encoder demands: stream, encoder, frame,
// size and format, pixels, then the frame's Commit before the encoder's. The first failure skips
// the rest.
bool writePng(IWICImagingFactory* wic, IWICBitmap* bitmap, const std::wstring& path, std::string* error) {
  UINT width = 0, height = 0;
  bitmap->GetSize(&width, &height);
  // PNG stores straight alpha while the bitmaps passed in are premultiplied, so this converter
  // undoes the multiplication before encoding.
  ComPtr<IWICFormatConverter> straight;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  // Passed by pointer to SetPixelFormat, which may write back the nearest format the encoder
  // supports.
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (failed(wic->CreateFormatConverter(&straight), "Creating a format converter", error) ||
      failed(straight->Initialize(bitmap, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                  WICBitmapPaletteTypeCustom),
             "Converting the pixels", error) ||
      failed(wic->CreateStream(&stream), "Creating a file stream", error) ||
      failed(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE), "Opening the PNG file", error) ||
      failed(wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder), "Creating a PNG encoder", error) ||
      failed(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), "Starting the PNG", error) ||
      failed(encoder->CreateNewFrame(&frame, nullptr), "Adding the PNG frame", error) ||
      failed(frame->Initialize(nullptr), "Starting the PNG frame", error) ||
      failed(frame->SetSize(width, height), "Sizing the PNG frame", error) ||
      failed(frame->SetPixelFormat(&format), "Choosing the PNG pixel format", error) ||
      failed(frame->WriteSource(straight.Get(), nullptr), "Writing the pixels", error) ||
      failed(frame->Commit(), "Finishing the PNG frame", error) ||
      failed(encoder->Commit(), "Finishing the PNG", error)) {
    return false;
  }
  return true;
}

// The snapshot's size in device pixels, within bounds.
bool pixelSize(Size logicalSize, double dpiScale, UINT* width, UINT* height, std::string* error) {
  // Written as a negation so that NaN, which fails every such comparison, is refused too.
  if (!(dpiScale > 0)) return fail(error, "The scale must be positive");
  // A partial pixel is rounded up, but floating-point noise is taken off first: 801 × 1.25 =
  // 1001.25 gives 1002, while 1000.0000000001 stays 1000.
  const double w = std::ceil(logicalSize.width * dpiScale - 1e-6), h = std::ceil(logicalSize.height * dpiScale - 1e-6);
  // Tested on the doubles, since converting a value outside UINT's range would be undefined.
  if (!(w >= 1 && h >= 1 && w <= kMaxSnapshotSide && h <= kMaxSnapshotSide)) {
    return fail(error, "The snapshot size is out of range");
  }
  *width = UINT(w);
  *height = UINT(h);
  return true;
}

// Runs `paint`; what it throws becomes `error`.
bool painted(const std::function<void()>& paint, std::string* error) {
  // Nothing thrown by `paint` gets past this function, which lets renderToPng reach EndDraw after
  // a failed paint.
  try {
    paint();
  } catch (const std::exception& e) {
    return fail(error, std::string("Painting failed: ") + e.what());
  } catch (...) {
    return fail(error, "Painting failed");
  }
  return true;
}

// A WIC bitmap target of the pixel size, drawn by `paint` between BeginDraw and EndDraw, then
// written as a PNG.
bool renderToPng(Size logicalSize, double dpiScale, Color background, const std::wstring& path, std::string* error,
                 const std::function<void(ID2D1RenderTarget*)>& paint) {
  UINT width = 0, height = 0;
  if (!pixelSize(logicalSize, dpiScale, &width, &height, error)) return false;
  IWICImagingFactory* wic = WicFactory();
  ID2D1Factory* d2d = D2DFactory();
  if (!wic || !d2d) return fail(error, "WIC or Direct2D is not available");
  ComPtr<IWICBitmap> bitmap;
  // The format has to agree with the target's properties below: 8-bit BGRA with premultiplied
  // alpha.
  if (failed(wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap),
             "Creating the bitmap", error)) {
    return false;
  }
  // 96 DPI stands for a scale of 1, so 1.5 gives 144: `paint` works in logical pixels while the
  // bitmap holds device pixels.
  const FLOAT dpi = FLOAT(96.0 * dpiScale);
  ComPtr<ID2D1RenderTarget> target;
  if (failed(d2d->CreateWicBitmapRenderTarget(
                 bitmap.Get(),
                 D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                              D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                                              dpi, dpi),
                 &target),
             "Creating the bitmap target", error)) {
    return false;
  }
  target->BeginDraw();
  target->Clear(D2D1::ColorF(background.red() / 255.f, background.green() / 255.f, background.blue() / 255.f,
                             background.alpha() / 255.f));
  const bool ok = painted([&] { paint(target.Get()); }, error);
  // Called even when painting failed, to close BeginDraw. It also reports errors that the drawing
  // calls, which return nothing, could not. `ok` is tested first, so the painting error's text is
  // not overwritten.
  const HRESULT drawn = target->EndDraw();
  if (!ok || failed(drawn, "Drawing", error)) return false;
  return writePng(wic, bitmap.Get(), path, error);
}

// The toolkit's rasterizer draws `paint` into pixels of the pixel size, then written as a PNG.
bool rasterToPng(Size logicalSize, double dpiScale, Color background, const DWriteTextShaper& shaper,
                 const std::wstring& path, std::string* error, const std::function<void(Canvas&)>& paint,
                 const SnapshotSession::RasterPass& pass = {}) {
  UINT width = 0, height = 0;
  if (!pixelSize(logicalSize, dpiScale, &width, &height, error)) return false;
  IWICImagingFactory* wic = WicFactory();
  if (!wic) return fail(error, "WIC is not available");
  const unsigned a = unsigned(background.alpha());
  // Integer division rounded to nearest: at alpha 128, a channel of 255 becomes (32640 + 127) /
  // 255 = 128 and one of 200 becomes 100.
  auto premultiplied = [a](int channel) { return (unsigned(channel) * a + 127) / 255; };
  // Each pixel starts as a 0xAARRGGBB word, which little-endian memory holds as B, G, R, A, the
  // byte order WIC is told to expect below.
  raster::Pixmap pixels(int(width), int(height),
                        (a << 24) | (premultiplied(background.red()) << 16) | (premultiplied(background.green()) << 8) |
                            premultiplied(background.blue()));
  raster::RasterCache cache;
  const DWriteGlyphSource glyphs(shaper);
  bool ok = false;
  {
    // The inner block ends the canvas's life before the pixels are read for the PNG.
    raster::SoftwareCanvas canvas(pixels, dpiScale, cache, &glyphs);
    ok = painted(
        [&] {
          if (pass) {
            pass(canvas, glyphs, {0, 0, pixels.width, pixels.height}, paint);
          } else {
            paint(canvas);
          }
        },
        error);
  }
  if (!ok) return false;
  // The stride is four bytes a pixel with no padding, 3200 for a width of 800, so the pixmap's
  // rows have to lie directly one after another.
  ComPtr<IWICBitmap> bitmap;
  if (failed(wic->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppPBGRA, width * 4,
                                         UINT(pixels.pixels.size() * 4), reinterpret_cast<BYTE*>(pixels.pixels.data()),
                                         &bitmap),
             "Creating the bitmap", error)) {
    return false;
  }
  return writePng(wic, bitmap.Get(), path, error);
}

}  // namespace

// The order of the members matters: the binding comes last, so it is built after the loop and the
// error handler and destroyed before them. The previous shaper is put back earlier still, in the
// destructor's body.
struct SnapshotSession::Parts {
  explicit Parts(const SnapshotOptions& o) : options(o), shaper(DWriteTextShaper::shared()) {
    previousShaper = &TextShaper::current();
    TextShaper::setCurrent(&shaper);
    // settle() and writePng() call drawFrame themselves, so a request for a frame needs no action.
    binding.setFrameRequestHandler([] {});
    MediaQueryData media;
    media.size = options.logicalSize;
    media.devicePixelRatio = options.dpiScale;
    media.platformBrightness = options.platformBrightness;
    binding.setMediaQuery(media);
  }
  ~Parts() { TextShaper::setCurrent(previousShaper); }

  SnapshotOptions options;
  const DWriteTextShaper& shaper;
  const TextShaper* previousShaper = nullptr;
  VirtualTimeLoop loop;
  FrameworkErrorsCaught caught;
  WidgetsBinding binding;
};

SnapshotSession::SnapshotSession(const SnapshotOptions& options) : parts_(std::make_unique<Parts>(options)) {}
SnapshotSession::~SnapshotSession() = default;

WidgetsBinding& SnapshotSession::binding() { return parts_->binding; }
VirtualTimeLoop& SnapshotSession::loop() { return parts_->loop; }

// Each round draws a frame, runs the loop until idle and throws any error the framework caught.
// Time advances only when another frame is scheduled, so a still tree is done after one round.
// Reaching the frame limit is no failure and returns true.
bool SnapshotSession::settle(std::string* error) {
  try {
    // A limit of zero or less still gives one frame.
    for (int frame = 0; frame < std::max(1, parts_->options.maxFrames); ++frame) {
      parts_->binding.drawFrame();
      parts_->loop.runUntilIdle();
      parts_->caught.check();
      if (!parts_->binding.hasScheduledFrame()) break;
      parts_->loop.advance(parts_->options.frameStep);
    }
  } catch (const std::exception& e) {
    return fail(error, std::string("Building the tree failed: ") + e.what());
  } catch (...) {
    return fail(error, "Building the tree failed");
  }
  return true;
}

bool SnapshotSession::writePng(const std::wstring& path, std::string* error) { return writePng(path, error, {}); }

bool SnapshotSession::writePng(const std::wstring& path, std::string* error, const RasterPass& pass) {
  WidgetsBinding& binding = parts_->binding;
  const SnapshotOptions& options = parts_->options;
  // The canvas is a local of the renderer, so Detach clears the binding's pointer to it even when
  // drawFrame or check throws.
  auto drawOn = [&](Canvas& canvas) {
    binding.setCanvas(&canvas);
    struct Detach {
      WidgetsBinding& binding;
      ~Detach() { binding.setCanvas(nullptr); }
    } detach{binding};
    binding.drawFrame();
    // Runs inside painted(), so a build error during this last frame gives a false result and no
    // PNG is written.
    parts_->caught.check();
  };
  if (options.drawing == SnapshotOptions::Drawing::direct2d) {
    // Direct2D drawing has no SoftwareCanvas or glyph source to give to a pass.
    if (pass) return fail(error, "A raster pass needs the rasterizer's drawing");
    return renderToPng(options.logicalSize, options.dpiScale, options.background, path, error,
                       [&](ID2D1RenderTarget* target) {
                         D2DCanvas canvas(target, &parts_->shaper);
                         drawOn(canvas);
                         // Has to come after the frame's drawing and before renderToPng calls
                         // EndDraw.
                         canvas.finish();
                       });
  }
  return rasterToPng(options.logicalSize, options.dpiScale, options.background, parts_->shaper, path, error, drawOn,
                     pass);
}

// Works without a session: no binding, loop or framework error handler is set up here, and only
// what `paint` throws is reported as a painting error.
bool RenderCanvasToPng(const std::function<void(Canvas&)>& paint, Size logicalSize, double dpiScale,
                       const std::wstring& path, std::string* error, Color background) {
  return renderToPng(logicalSize, dpiScale, background, path, error, [&](ID2D1RenderTarget* target) {
    D2DCanvas canvas(target);
    paint(canvas);
    canvas.finish();
  });
}

bool RenderWidgetToPng(WidgetRef root, const SnapshotOptions& options, const std::wstring& path, std::string* error) {
  SnapshotSession session(options);
  try {
    session.binding().runApp(std::move(root));
  } catch (const std::exception& e) {
    return fail(error, std::string("Building the tree failed: ") + e.what());
  }
  // A failed settle() skips writePng(), so a tree that could not be built leaves no file behind.
  return session.settle(error) && session.writePng(path, error);
}

// Short form for size and scale; the other options keep their defaults, such as the white
// background and the rasterizer.
bool RenderWidgetToPng(WidgetRef root, Size logicalSize, double dpiScale, const std::wstring& path,
                       std::string* error) {
  SnapshotOptions options;
  options.logicalSize = logicalSize;
  options.dpiScale = dpiScale;
  return RenderWidgetToPng(std::move(root), options, path, error);
}

}  // namespace toolkit::windows
