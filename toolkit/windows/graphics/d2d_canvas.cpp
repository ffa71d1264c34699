/*
 * Draws shapes, text, images and shadows on a Direct2D render target, under a stack of saved
 * transforms, clips and opacity layers. A drawing call first settles the held shadow, then checks
 * whether its reach can be seen, then draws on target_: the root target or the innermost
 * offscreen. transform_ maps to root DIPs, origin_ from there to target_, and pushes_ mirrors what
 * is pushed on the targets. Where native layers fail a probe, layers become offscreens, and
 * rounded clips start as rectangles that turn into masked offscreens once a drawing reaches their
 * curves. The caller must finish or destroy the canvas before ending the root target's drawing.
 */
#include "toolkit/windows/graphics/d2d_canvas.h"

#include "toolkit/rendering/frame_damage.h"
#include "toolkit/rendering/rrect_within.h"

#include <cmath>

namespace toolkit::windows {

namespace {

D2D1_RECT_F toRect(const Rect& r) {
  return D2D1::RectF(FLOAT(r.left), FLOAT(r.top), FLOAT(r.right()), FLOAT(r.bottom()));
}
D2D1_POINT_2F toPoint(double x, double y) { return D2D1::Point2F(FLOAT(x), FLOAT(y)); }
// Channels go from 0..255 to 0..1, so an alpha of 51 becomes 0.2. The colour stays
// unpremultiplied, which is what Direct2D brushes and gradient stops take.
D2D1_COLOR_F toColor(Color c) { return D2D1::ColorF(c.red() / 255.f, c.green() / 255.f, c.blue() / 255.f, c.alpha() / 255.f); }

// A shaper handed in wins, then the current one if it is a DirectWrite shaper, then the shared
// one. The cast fails for any other kind of current shaper, which could not supply the DirectWrite
// layouts that drawText needs.
const DWriteTextShaper& shaperToUse(const DWriteTextShaper* given) {
  if (given) return *given;
  if (auto* current = dynamic_cast<const DWriteTextShaper*>(&TextShaper::current())) return *current;
  return DWriteTextShaper::shared();
}

bool uniformRadius(const BorderRadius& r) {
  return r.topLeft == r.topRight && r.topLeft == r.bottomRight && r.topLeft == r.bottomLeft;
}

// The side in pixels of the largest ring fill drawn through a kept picture (4 MB); larger ones
// are drawn directly.
constexpr double kLargestKeptPicture = 1024;

// How far inside an opaque fill a shadow's step must lie to be hidden: its edge is soft over
// about a device pixel, which is at most a logical one.
constexpr double kHiddenMargin = 1;

// How far from a rounded clip's curves (and from edges off the device pixels) a drawing must stay
// for the clip to leave its pixels as they are: the clip's edge is soft over about a device pixel.
constexpr double kClipMargin = 1;

// How far glyphs may reach past their line's box, in font sizes (accents, italics), plus a pixel's
// antialiasing on each side.
constexpr double kGlyphOverhang = 0.5;
// Added in logical units before the transform, whereas kClipMargin is applied to areas already in
// root DIPs.
constexpr double kInkAntialias = 2;

// A gradient counts as drawing something even when the plain colour is see-through, because
// brushFor then takes its colours from the gradient.
bool drawsNothing(const Paint& paint) {
  return !paint.gradient && !paint.radialGradient && paint.color.alpha() == 0;
}

// Decides whether a held shadow may skip the steps under this paint. A stroke, gradient, blur or
// any alpha below 255 could let the shadow show through, so each of them rules it out.
bool opaqueSolidFill(const Paint& paint) {
  return paint.style == PaintStyle::fill && !paint.gradient && !paint.radialGradient && paint.blurSigma <= 0 &&
         paint.color.alpha() == 255;
}

// Moves all four edges out by `by`, or in when it is negative, and the radii with them. A square
// corner becomes round when grown but stays square when shrunk: radius 0 with 3 gives 3, radius 2
// with -3 gives 0.
RRect inflated(const RRect& rrect, double by) {
  auto grow = [by](double radius) { return radius > 0 || by > 0 ? std::max(0.0, radius + by) : 0.0; };
  return {rrect.rect.inflate(by),
          {grow(rrect.radius.topLeft), grow(rrect.radius.topRight), grow(rrect.radius.bottomRight),
           grow(rrect.radius.bottomLeft)}};
}

}  // namespace

// Entries are keyed by the pixels' address and hold them weakly, so the cache does not keep an
// image alive. The cache owns the bitmap it returns: the pointer lasts until its entry is erased
// or the cache is cleared. Null means that the image cannot be drawn.
ID2D1Bitmap* D2DBitmapCache::bitmapFor(ID2D1RenderTarget* target, const std::shared_ptr<const ImagePixels>& pixels) {
  if (!target || !pixels) return nullptr;
  // A Direct2D bitmap belongs to the target that made it, so a change of target drops every entry.
  // Callers should therefore keep passing the same target, or each call uploads its image again.
  if (target != target_) {
    clear();
    target_ = target;
  }
  if (auto it = entries_.find(pixels.get()); it != entries_.end()) {
    if (it->second.pixels.lock() == pixels) return it->second.bitmap.Get();
    entries_.erase(it);  // the address now holds other pixels
  }
  // Only a miss sweeps out the entries whose images are gone; a hit returns before this.
  std::erase_if(entries_, [](const auto& entry) { return entry.second.pixels.expired(); });

  const ImagePixels& image = *pixels;
  const UINT32 maxSide = target->GetMaximumBitmapSize();
  if (image.width <= 0 || image.height <= 0 || UINT32(image.width) > maxSide || UINT32(image.height) > maxSide) {
    return nullptr;
  }
  // The sides are known to be positive here, and size_t keeps the product from overflowing an int.
  // The check below then keeps the loop from reading past a buffer shorter than width * height *
  // 4.
  const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
  if (image.rgba.size() < count * 4) return nullptr;
  std::vector<uint8_t> bgra(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t* s = &image.rgba[i * 4];
    uint8_t* d = &bgra[i * 4];
    const unsigned a = s[3];
    // Swaps RGBA to BGRA and premultiplies with rounding, as the bitmap's format asks. A red of
    // 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    d[0] = uint8_t((s[2] * a + 127) / 255);
    d[1] = uint8_t((s[1] * a + 127) / 255);
    d[2] = uint8_t((s[0] * a + 127) / 255);
    d[3] = uint8_t(a);
  }
  ComPtr<ID2D1Bitmap> bitmap;
  const auto properties =
      D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
  if (FAILED(target->CreateBitmap(D2D1::SizeU(UINT32(image.width), UINT32(image.height)), bgra.data(),
                                  UINT32(image.width) * 4, properties, &bitmap))) {
    return nullptr;
  }
  return entries_.emplace(pixels.get(), Entry{pixels, bitmap}).first->second.bitmap.Get();
}

void D2DBitmapCache::clear() {
  entries_.clear();
  target_ = nullptr;
}

// Caches that are passed in can outlive this canvas and serve later frames; without them the
// canvas uses its own, which last only as long as it does. The transform already on the target
// becomes the starting one, so drawing is relative to it.
D2DCanvas::D2DCanvas(ID2D1RenderTarget* target, const DWriteTextShaper* shaper, D2DBitmapCache* bitmaps,
                     D2DOffscreens* offscreens, D2DGeometries* geometries)
    : root_(target),
      target_(target),
      origin_(D2D1::IdentityMatrix()),
      shaper_(shaperToUse(shaper)),
      bitmaps_(bitmaps ? bitmaps : &ownBitmaps_),
      offscreens_(offscreens ? offscreens : &ownOffscreens_),
      geometries_(geometries ? geometries : &ownGeometries_) {
  target_->GetTransform(&transform_);
}

bool D2DCanvas::nativeLayersWork() {
  // The static is set by the first call, so the probe draws once per process and each later call
  // only reads the answer. A failure to set it up also counts as not working, which selects the
  // offscreen path.
  static const bool works = [] {
    IWICImagingFactory* wic = WicFactory();
    ID2D1Factory* d2d = D2DFactory();
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1RenderTarget> target;
    ComPtr<ID2D1SolidColorBrush> black;
    ComPtr<ID2D1Layer> layer;
    if (!wic || !d2d ||
        FAILED(wic->CreateBitmap(4, 4, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap)) ||
        FAILED(d2d->CreateWicBitmapRenderTarget(bitmap.Get(), D2D1::RenderTargetProperties(), &target)) ||
        FAILED(target->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &black)) ||
        FAILED(target->CreateLayer(nullptr, &layer))) {
      return false;
    }
    target->BeginDraw();
    target->Clear(D2D1::ColorF(1, 1, 1, 1));
    target->PushLayer(D2D1::LayerParameters(D2D1::InfiniteRect(), nullptr, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
                                            D2D1::IdentityMatrix(), 0.5f),
                      layer.Get());
    target->FillRectangle(D2D1::RectF(0, 0, 4, 4), black.Get());
    target->PopLayer();
    if (FAILED(target->EndDraw())) return false;
    uint8_t pixel[4] = {};
    const WICRect one{1, 1, 1, 1};
    if (FAILED(bitmap->CopyPixels(&one, 4, 4, pixel))) return false;
    // The byte is green in BGRA. Half black over white should give about 128; a layer that ignored
    // its opacity would give 0, and a lost layer 255. The wide range leaves room for rounding.
    return pixel[1] > 90 && pixel[1] < 170;  // half black over white
  }();
  return works;
}

// Fills black with a radial gradient whose stops are both fully see-through green. A target that
// ignores the stops' alpha leaves strong green behind, and drawCircle then builds centred
// gradients from discs instead.
bool D2DCanvas::gradientAlphaWorks() {
  static const bool works = [] {
    IWICImagingFactory* wic = WicFactory();
    ID2D1Factory* d2d = D2DFactory();
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1RenderTarget> target;
    ComPtr<ID2D1GradientStopCollection> stops;
    ComPtr<ID2D1RadialGradientBrush> brush;
    const D2D1_GRADIENT_STOP clear[] = {{0, D2D1::ColorF(0, 1, 0, 0)}, {1, D2D1::ColorF(0, 1, 0, 0)}};
    if (!wic || !d2d ||
        FAILED(wic->CreateBitmap(4, 4, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap)) ||
        FAILED(d2d->CreateWicBitmapRenderTarget(bitmap.Get(), D2D1::RenderTargetProperties(), &target)) ||
        FAILED(target->CreateGradientStopCollection(clear, 2, &stops)) ||
        FAILED(target->CreateRadialGradientBrush(
            D2D1::RadialGradientBrushProperties(D2D1::Point2F(2, 2), D2D1::Point2F(0, 0), 8, 8), stops.Get(), &brush))) {
      return false;
    }
    target->BeginDraw();
    target->Clear(D2D1::ColorF(0, 0, 0, 1));
    target->FillRectangle(D2D1::RectF(0, 0, 4, 4), brush.Get());
    if (FAILED(target->EndDraw())) return false;
    uint8_t pixel[4] = {};
    const WICRect one{1, 1, 1, 1};
    if (FAILED(bitmap->CopyPixels(&one, 4, 4, pixel))) return false;
    return pixel[1] < 16;  // a see-through green leaves the black as it was
  }();
  return works;
}

D2DCanvas::~D2DCanvas() { finish(); }

// The shadow goes first, while the clips and transform it was recorded under still hold. Popping
// everything composites the open offscreens and brings target_ back to the root; after that the
// transform of the outermost save can be set there. A second call, such as the destructor's, finds
// nothing left to do.
void D2DCanvas::finish() {
  drawHeldShadow();
  popTo(0);
  if (!saved_.empty()) {
    transform_ = saved_.front().transform;
    applyTransform();
    saved_.clear();
  }
}

// Points go through transform_ to root DIPs and then through origin_ to the current target's
// units. It must run after each change of target_, origin_ or transform_, since every target keeps
// its own transform.
void D2DCanvas::applyTransform() { target_->SetTransform(transform_ * origin_); }

// Intersects the root's area with the open clips and offscreens, all in root DIPs, and tests the
// reach against what is left. Native layers are skipped because they are pushed without a
// clipOnRoot. Both sides get a margin, so a drawing near an edge counts as visible.
bool D2DCanvas::outsideClips(const Rect& reach) const {
  Rect visible = onRoot(nullptr, transform_);
  for (const Pushed& p : pushes_) {
    if (p.kind != Push::layer) visible = visible.intersect(p.clipOnRoot.inflate(kClipMargin));
  }
  return !onRoot(&reach, transform_).inflate(kClipMargin).overlaps(visible);
}

// Without a drawn area nothing is outside it. The extra unit keeps drawings whose soft edge may
// just touch the area.
bool D2DCanvas::outsideDrawnArea(const Rect& reach) const {
  if (!drawnArea_) return false;
  const auto& m = *D2D1::Matrix3x2F::ReinterpretBaseType(&transform_);
  const D2D1_POINT_2F a = m.TransformPoint(toPoint(reach.left, reach.top));
  const D2D1_POINT_2F b = m.TransformPoint(toPoint(reach.right(), reach.bottom()));
  const Rect onRoot{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  return !onRoot.inflate(1).overlaps(*drawnArea_);
}

// Records the transform and how many pushes are open, so that restore can undo whatever was pushed
// since.
void D2DCanvas::save() {
  drawHeldShadow();
  saved_.push_back({transform_, pushes_.size()});
}

void D2DCanvas::restore() {
  drawHeldShadow();
  // A restore without a matching save changes neither the clips nor the transform.
  if (saved_.empty()) return;
  Saved s = saved_.back();
  saved_.pop_back();
  // Pops before the transform is set: compositing an offscreen switches target_ back to its
  // parent, and the restored transform has to land on that target.
  popTo(s.pushes);
  transform_ = s.transform;
  applyTransform();
}

// Unwinds from the innermost push outwards, since Direct2D wants clips and layers popped in the
// reverse of their order. An entry leaves the list only after composite has read its mask, bounds
// and parent.
void D2DCanvas::popTo(std::size_t count) {
  while (pushes_.size() > count) {
    Pushed& top = pushes_.back();
    switch (top.kind) {
      case Push::clip: target_->PopAxisAlignedClip(); break;
      case Push::roundedClip:
        target_->PopAxisAlignedClip();
        --roundedClipsOpen_;
        break;
      case Push::layer: target_->PopLayer(); break;
      case Push::offscreen: composite(top); break;
    }
    pushes_.pop_back();
  }
}

// Maps two opposite corners and sorts them, which also copes with a negative scale. Two corners
// are enough as long as the transform only moves and scales. Null bounds stand for the whole root
// target.
Rect D2DCanvas::onRoot(const Rect* localBounds, const D2D1_MATRIX_3X2_F& at) const {
  const D2D1_SIZE_F rootSize = root_->GetSize();
  if (!localBounds) return {0, 0, rootSize.width, rootSize.height};
  const auto& m = *D2D1::Matrix3x2F::ReinterpretBaseType(&at);
  const D2D1_POINT_2F a = m.TransformPoint(toPoint(localBounds->left, localBounds->top));
  const D2D1_POINT_2F b = m.TransformPoint(toPoint(localBounds->right(), localBounds->bottom()));
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(double(b.x) - a.x), std::abs(double(b.y) - a.y)};
}

bool D2DCanvas::pushOffscreen(const Rect* localBounds, ComPtr<ID2D1Geometry> mask, float opacity,
                              const D2D1_MATRIX_3X2_F& at) {
  // The offscreen will later be drawn back over this area through the clips below it. Rounded
  // clips that are still plain rectangles there must become masks first, or the composited picture
  // would show in their corners.
  if (roundedClipsOpen_ > 0) promoteClipsReaching(onRoot(localBounds, at).inflate(kClipMargin), pushes_.size());
  std::optional<Pushed> pushed = beginOffscreen(localBounds, std::move(mask), opacity, at);
  if (!pushed) return false;
  pushes_.push_back(std::move(*pushed));
  return true;
}

// Redirects drawing to an offscreen and returns the record that composite needs to draw it back.
// The caller stores that record in pushes_, either as a new entry or in place of a promoted clip.
// On nullopt neither target_ nor the depth has changed.
std::optional<D2DCanvas::Pushed> D2DCanvas::beginOffscreen(const Rect* localBounds, ComPtr<ID2D1Geometry> mask,
                                                           float opacity, const D2D1_MATRIX_3X2_F& at) {
  // The area in root DIPs, within the root target and on whole device pixels.
  const D2D1_SIZE_F rootSize = root_->GetSize();
  D2D1_RECT_F area = D2D1::RectF(0, 0, rootSize.width, rootSize.height);
  if (drawnArea_) {
    area = D2D1::RectF(std::max(area.left, FLOAT(drawnArea_->left)), std::max(area.top, FLOAT(drawnArea_->top)),
                       std::min(area.right, FLOAT(drawnArea_->right())), std::min(area.bottom, FLOAT(drawnArea_->bottom())));
  }
  if (localBounds) {
    const Rect bounds = onRoot(localBounds, at);
    area = D2D1::RectF(std::max(area.left, FLOAT(bounds.left)), std::max(area.top, FLOAT(bounds.top)),
                       std::min(area.right, FLOAT(bounds.right())), std::min(area.bottom, FLOAT(bounds.bottom())));
  }
  // Offscreens are picked by nesting depth, so siblings at the same depth reuse one bitmap in
  // turn, while nested ones need different bitmaps.
  ID2D1BitmapRenderTarget* offscreen = offscreens_->at(root_, offscreenDepth_);
  if (!offscreen) return std::nullopt;
  FLOAT dpiX = 96, dpiY = 96;
  root_->GetDpi(&dpiX, &dpiY);
  const double sx = dpiX / 96.0, sy = dpiY / 96.0;
  const D2D1_SIZE_U rootPixels = root_->GetPixelSize();
  // Rounds outwards to whole pixels and keeps at least one pixel even when the area is empty. At
  // 120 DPI, 10 to 21 DIPs is 12.5 to 26.25 pixels, which becomes 12 to 27, or 9.6 to 21.6 DIPs in
  // `bounds`.
  const double left = std::max(0.0, std::floor(area.left * sx)), top = std::max(0.0, std::floor(area.top * sy));
  const double right = std::min(double(rootPixels.width), std::max(left + 1, std::ceil(area.right * sx)));
  const double bottom = std::min(double(rootPixels.height), std::max(top + 1, std::ceil(area.bottom * sy)));
  Pushed pushed{Push::offscreen};
  pushed.offscreen = offscreen;
  pushed.pixels = D2D1::RectF(FLOAT(left), FLOAT(top), FLOAT(right), FLOAT(bottom));
  pushed.bounds = D2D1::RectF(FLOAT(left / sx), FLOAT(top / sy), FLOAT(right / sx), FLOAT(bottom / sy));
  pushed.parent = target_;
  pushed.parentOrigin = origin_;
  pushed.clipOnRoot = onRoot(localBounds, at);
  pushed.mask = std::move(mask);
  pushed.maskTransform = at;
  pushed.opacity = opacity;
  // Only the area is cleared and drawn: the rest keeps whatever an earlier use left there.
  offscreen->BeginDraw();
  offscreen->SetTransform(D2D1::IdentityMatrix());
  offscreen->PushAxisAlignedClip(pushed.pixels, D2D1_ANTIALIAS_MODE_ALIASED);
  offscreen->Clear(D2D1::ColorF(0, 0, 0, 0));
  target_ = offscreen;
  // The offscreen is drawn in pixels, so origin_ only scales by the DPI. There is no shift:
  // content lies at the same pixel positions as on the root, and `placed` below is the way back to
  // DIPs.
  origin_ = D2D1::Matrix3x2F::Scale(FLOAT(sx), FLOAT(sy));
  pushed.placed = D2D1::Matrix3x2F::Scale(FLOAT(1 / sx), FLOAT(1 / sy));
  applyTransform();
  ++offscreenDepth_;
  ++offscreensDrawn_;
  return pushed;
}

// Ends the offscreen and draws it on its parent, as a brush filling the mask if there is one,
// otherwise as a plain bitmap. The parent's target and origin are put back first, because
// everything drawn from here on belongs there.
void D2DCanvas::composite(Pushed& pushed) {
  --offscreenDepth_;
  pushed.offscreen->PopAxisAlignedClip();
  pushed.offscreen->EndDraw();
  target_ = pushed.parent;
  origin_ = pushed.parentOrigin;
  ComPtr<ID2D1Bitmap> bitmap;
  if (SUCCEEDED(pushed.offscreen->GetBitmap(&bitmap))) {
    const D2D1::Matrix3x2F placed = *D2D1::Matrix3x2F::ReinterpretBaseType(&pushed.placed);
    D2D1::Matrix3x2F inverse = *D2D1::Matrix3x2F::ReinterpretBaseType(&pushed.maskTransform);
    ComPtr<ID2D1BitmapBrush> brush;
    // The geometry is filled in the mask's own coordinates, so the brush must go from bitmap
    // pixels to root DIPs and then back through the mask's transform; hence the inverse. Filling
    // the geometry also gives the rounded edge its antialiasing.
    if (pushed.mask && inverse.Invert() &&
        SUCCEEDED(target_->CreateBitmapBrush(bitmap.Get(), D2D1::BitmapBrushProperties(),
                                             D2D1::BrushProperties(pushed.opacity, placed * inverse), &brush))) {
      target_->SetTransform(pushed.maskTransform * origin_);
      target_->FillGeometry(pushed.mask.Get(), brush.Get());
    } else if (!pushed.mask) {
      // Source and destination were both cut to whole device pixels, so nearest neighbour copies
      // them one to one and does not blur the content.
      target_->SetTransform(origin_);
      target_->DrawBitmap(bitmap.Get(), pushed.bounds, pushed.opacity, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                          &pushed.pixels);
    }
  }
  applyTransform();
}

void D2DCanvas::saveLayer(double opacity) {
  drawHeldShadow();
  // Saved even when no layer is needed, so that each saveLayer pairs with one restore.
  save();
  if (opacity >= 1) return;
  const FLOAT alpha = FLOAT(std::clamp(opacity, 0.0, 1.0));
  if (!nativeLayersWork()) {
    pushOffscreen(nullptr, nullptr, alpha, transform_);
    return;
  }
  ComPtr<ID2D1Layer> layer;
  if (FAILED(target_->CreateLayer(nullptr, &layer))) return;
  target_->PushLayer(D2D1::LayerParameters(D2D1::InfiniteRect(), nullptr, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
                                           D2D1::IdentityMatrix(), alpha),
                     layer.Get());
  pushes_.push_back({Push::layer, layer});
}

// The new matrix is multiplied in front, so it applies to points before the earlier ones. After
// scale(2, 2), translate(10, 0) takes x = 5 to 15 and then to 30.
void D2DCanvas::translate(double dx, double dy) {
  drawHeldShadow();
  transform_ = D2D1::Matrix3x2F::Translation(FLOAT(dx), FLOAT(dy)) * transform_;
  applyTransform();
}

void D2DCanvas::scale(double sx, double sy) {
  drawHeldShadow();
  transform_ = D2D1::Matrix3x2F::Scale(FLOAT(sx), FLOAT(sy)) * transform_;
  applyTransform();
}

// Puts a rectangular or rounded clip on the target and in pushes_ together; the two must stay in
// step for popTo. Each edge that falls between device pixels gets a margin: at 120 DPI an edge at
// 10 DIPs is pixel 12.5 and gets one, an edge at 8 DIPs is pixel 10 and gets none.
void D2DCanvas::pushClip(Pushed clip) {
  // The clip keeps whole device pixels: past an edge that falls between them, a fraction of one.
  FLOAT dpiX = 96, dpiY = 96;
  root_->GetDpi(&dpiX, &dpiY);
  auto offPixels = [](double dips, double dpi) {
    const double pixels = dips * dpi / 96.0;
    return std::abs(pixels - std::round(pixels)) > 1e-3;
  };
  const Rect& r = clip.clipOnRoot;
  clip.edgeMargins = {offPixels(r.left, dpiX) ? kClipMargin : 0, offPixels(r.top, dpiY) ? kClipMargin : 0,
                      offPixels(r.right(), dpiX) ? kClipMargin : 0, offPixels(r.bottom(), dpiY) ? kClipMargin : 0};
  pushAxisAlignedClip(clip.clipOnRoot);
  if (clip.kind == Push::roundedClip) ++roundedClipsOpen_;
  pushes_.push_back(std::move(clip));
}

void D2DCanvas::pushAxisAlignedClip(const Rect& onRoot) {
  // Given in root DIPs: Wine's Direct2D places a clip pushed under a scale wrongly on a target
  // whose DPI is not 96.
  target_->SetTransform(origin_);
  target_->PushAxisAlignedClip(toRect(onRoot), D2D1_ANTIALIAS_MODE_ALIASED);
  applyTransform();
}

void D2DCanvas::clipRect(const Rect& rect) {
  drawHeldShadow();
  Pushed clip{Push::clip};
  clip.clipOnRoot = onRoot(&rect, transform_);
  pushClip(std::move(clip));
}

// With working native layers the clip is a layer with a geometry mask. Otherwise it starts as its
// bare rectangle, which costs no offscreen, and is promoted only if a drawing comes near its
// curves. Whenever the mask, layer or offscreen cannot be made, it clips to the rectangle.
void D2DCanvas::clipRRect(const RRect& rrect) {
  drawHeldShadow();
  if (rrect.radius.isZero()) {
    clipRect(rrect.rect);
    return;
  }
  if (!nativeLayersWork()) {
    const D2D1_MATRIX_3X2_F& m = transform_;
    // Under one positive scale and no rotation the corners stay circular, so they can be described
    // in root DIPs by scaling the radii: a radius of 8 at 1.5 becomes 12. Any other transform gets
    // its masked offscreen at once.
    if (m._12 == 0 && m._21 == 0 && m._11 > 0 && std::abs(m._11 - m._22) < 1e-6) {  // moved and scaled alike
      Pushed clip{Push::roundedClip};
      clip.clipOnRoot = onRoot(&rrect.rect, transform_);
      clip.rounded = rrect;
      clip.maskTransform = transform_;
      const BorderRadius r = fittedRadius(rrect);
      const double by = m._11;
      clip.roundedOnRoot = {clip.clipOnRoot, {r.topLeft * by, r.topRight * by, r.bottomRight * by, r.bottomLeft * by}};
      pushClip(std::move(clip));
      return;
    }
    ComPtr<ID2D1Geometry> mask = rrectGeometry(rrect);
    if (!mask || !pushOffscreen(&rrect.rect, mask, 1, transform_)) clipRect(rrect.rect);
    return;
  }
  ComPtr<ID2D1Geometry> mask = rrectGeometry(rrect);
  ComPtr<ID2D1Layer> layer;
  if (!mask || FAILED(target_->CreateLayer(nullptr, &layer))) {
    clipRect(rrect.rect);
    return;
  }
  target_->PushLayer(D2D1::LayerParameters(D2D1::InfiniteRect(), mask.Get(), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE),
                     layer.Get());
  pushes_.push_back({Push::layer, layer});
}

// Returns true when the caller can skip its drawing. Clips are tested first, so an invisible
// drawing promotes nothing. The drawn area is tested last, so that it has no say in which clips
// this drawing promotes. Call it before using target_, which a promotion replaces.
bool D2DCanvas::prepareToDraw(const Rect& reach) {
  if (outsideClips(reach)) return true;
  if (roundedClipsOpen_ > 0) promoteClipsReaching(onRoot(&reach, transform_), pushes_.size());
  return outsideDrawnArea(reach);
}

// Finds the rounded clips whose curves `area` comes near and promotes them, starting with the
// outermost. `end` is one past the last push to consider. Promotion replaces entries in place, so
// indices stay valid, and each round leaves one rounded clip fewer, so the loop ends.
void D2DCanvas::promoteClipsReaching(const Rect& area, std::size_t end) {
  while (roundedClipsOpen_ > 0) {
    // The clips above the innermost offscreen are on the current target; those below it hold
    // that offscreen's area, which was judged when it was pushed.
    std::size_t start = end;
    while (start > 0 && (pushes_[start - 1].kind == Push::clip || pushes_[start - 1].kind == Push::roundedClip)) {
      --start;
    }
    std::optional<std::size_t> outermost;
    Rect reach = area;
    // Walks from the innermost clip outwards and shrinks the reach at each one, because an outer
    // clip only meets what the inner ones let through. Once nothing is left, the clips further out
    // cannot matter.
    for (std::size_t i = end; i-- > start;) {
      const Pushed& p = pushes_[i];
      const EdgeInsets& m = p.edgeMargins;
      const Rect& c = p.clipOnRoot;
      // What the clip's rectangle keeps: exactly that on device pixels, a pixel more elsewhere.
      reach = reach.intersect({c.left - m.left, c.top - m.top, c.width + m.left + m.right, c.height + m.top + m.bottom});
      if (reach.width <= 0 || reach.height <= 0) break;
      if (p.kind == Push::roundedClip && !rectWithinRounded(reach, p.roundedOnRoot, m, kClipMargin)) outermost = i;
    }
    if (!outermost) return;
    // The promoted entry is now an offscreen, so the next round starts above it and judges the
    // remaining inner clips again.
    promote(*outermost);
  }
}

// Swaps a rounded clip in the middle of the stack for a masked offscreen. What was drawn under it
// so far stays on the old target: it was judged clear of the curves, so the mask would not have
// changed it. Later drawings go to the offscreen and are composited over it.
void D2DCanvas::promote(std::size_t index) {
  // Its offscreen will be composited over its rectangle, through the clips below it.
  promoteClipsReaching(pushes_[index].clipOnRoot.inflate(kClipMargin), index);
  // Every push from index up is an axis-aligned clip on the current target. They come off so that
  // the offscreen is composited through the lower clips alone, and the ones above index are pushed
  // again on the new target below.
  for (std::size_t i = pushes_.size(); i-- > index;) target_->PopAxisAlignedClip();
  Pushed& clip = pushes_[index];
  --roundedClipsOpen_;
  ComPtr<ID2D1Geometry> mask = rrectGeometry(clip.rounded);
  std::optional<Pushed> offscreen =
      mask ? beginOffscreen(&clip.rounded.rect, mask, 1, clip.maskTransform) : std::nullopt;
  std::size_t again = index;
  if (offscreen) {
    // Overwrites the slot only after the mask has been built from clip.rounded, and keeps the
    // entry's position, so the push counts held in saved_ still fit. The offscreen pushed its own
    // clip, so pushing again starts one entry later.
    clip = std::move(*offscreen);
    again = index + 1;
  } else {
    clip.kind = Push::clip;  // without an offscreen, to its rectangle only
  }
  for (std::size_t i = again; i < pushes_.size(); ++i) pushAxisAlignedClip(pushes_[i].clipOnRoot);
}

// One brush serves all solid colours and is recoloured on each call. Use the returned pointer
// before asking for another colour, since both would be the same brush.
ID2D1Brush* D2DCanvas::solid(Color color) {
  if (!solid_) {
    if (FAILED(root_->CreateSolidColorBrush(toColor(color), &solid_))) return nullptr;
  } else {
    solid_->SetColor(toColor(color));
  }
  return solid_.Get();
}

namespace {

// Colours without a stop of their own are spread evenly by index: three colours and no stops give
// 0, 0.5 and 1. A single colour sits at 0, which avoids dividing by zero.
std::vector<D2D1_GRADIENT_STOP> gradientStops(const std::vector<Color>& colors, const std::vector<double>& at) {
  std::vector<D2D1_GRADIENT_STOP> stops;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    double where = i < at.size() ? at[i] : colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1);
    stops.push_back({FLOAT(std::clamp(where, 0.0, 1.0)), toColor(colors[i])});
  }
  return stops;
}

}  // namespace

// Picks the radial gradient first, then the linear one, then the solid colour; a gradient that
// cannot be created falls back to its first colour. Null means draw nothing. The canvas owns the
// brush, and a later call for the same kind replaces or recolours it.
ID2D1Brush* D2DCanvas::brushFor(const Paint& paint, const Rect& bounds) {
  // Alignment runs from -1 to 1 across the bounds: in a width of 200, x = -1 is the left edge, 0
  // is 100 and 0.5 is 150.
  auto at = [&bounds](Alignment a) {
    return toPoint(bounds.left + (a.x + 1) / 2 * bounds.width, bounds.top + (a.y + 1) / 2 * bounds.height);
  };
  if (paint.radialGradient && !paint.radialGradient->colors.empty()) {
    const RadialGradient& g = *paint.radialGradient;
    const std::vector<D2D1_GRADIENT_STOP> stops = gradientStops(g.colors, g.stops);
    ComPtr<ID2D1GradientStopCollection> collection;
    if (FAILED(target_->CreateGradientStopCollection(stops.data(), UINT32(stops.size()), &collection))) {
      return solid(g.colors.front());
    }
    // The radius is a fraction of the shorter side, so 0.5 in a 100 by 40 box is 20.
    const FLOAT radius = FLOAT(g.radius * std::min(bounds.width, bounds.height));
    radial_.Reset();
    if (FAILED(target_->CreateRadialGradientBrush(
            D2D1::RadialGradientBrushProperties(at(g.center), D2D1::Point2F(0, 0), radius, radius), collection.Get(),
            &radial_))) {
      return solid(g.colors.front());
    }
    return radial_.Get();
  }
  if (!paint.gradient || paint.gradient->colors.empty()) {
    // A see-through colour changes no pixel: not drawn (the caller draws nothing without a brush).
    return paint.color.alpha() == 0 ? nullptr : solid(paint.color);
  }
  const LinearGradient& g = *paint.gradient;
  const std::vector<D2D1_GRADIENT_STOP> stops = gradientStops(g.colors, g.stops);
  ComPtr<ID2D1GradientStopCollection> collection;
  if (FAILED(target_->CreateGradientStopCollection(stops.data(), UINT32(stops.size()), &collection))) {
    return solid(g.colors.front());
  }
  gradient_.Reset();
  if (FAILED(target_->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties(at(g.begin), at(g.end)),
                                                collection.Get(), &gradient_))) {
    return solid(g.colors.front());
  }
  return gradient_.Get();
}

// Styles are made on first use and kept per cap. After a failure it returns null, which Direct2D
// takes as a plain solid stroke.
ID2D1StrokeStyle* D2DCanvas::strokeStyle(StrokeCap cap) {
  auto& style = strokes_[int(cap)];
  if (!style) {
    ID2D1Factory* factory = D2DFactory();
    const D2D1_CAP_STYLE d2dCap = cap == StrokeCap::round    ? D2D1_CAP_STYLE_ROUND
                                  : cap == StrokeCap::square ? D2D1_CAP_STYLE_SQUARE
                                                             : D2D1_CAP_STYLE_FLAT;
    if (!factory ||
        FAILED(factory->CreateStrokeStyle(D2D1::StrokeStyleProperties(d2dCap, d2dCap, d2dCap), nullptr, 0, &style))) {
      return nullptr;
    }
  }
  return style.Get();
}

// Equal corners use Direct2D's own rounded rectangle; differing ones need a path, which comes from
// geometries_. Null is returned on failure, and callers have to check for it.
ComPtr<ID2D1Geometry> D2DCanvas::rrectGeometry(const RRect& rrect) {
  ID2D1Factory* factory = D2DFactory();
  if (!factory) return nullptr;
  const BorderRadius r = fittedRadius(rrect);
  const Rect& b = rrect.rect;
  if (uniformRadius(r)) {
    ComPtr<ID2D1RoundedRectangleGeometry> geometry;
    if (FAILED(factory->CreateRoundedRectangleGeometry(D2D1::RoundedRect(toRect(b), FLOAT(r.topLeft), FLOAT(r.topLeft)),
                                                       &geometry))) {
      return nullptr;
    }
    return geometry;
  }
  return geometries_->roundedRect(b, r);
}

void D2DCanvas::fillOrStroke(ID2D1Geometry* geometry, const Paint& paint, const Rect& bounds) {
  ID2D1Brush* brush = brushFor(paint, bounds);
  if (!geometry || !brush) return;
  if (paint.style == PaintStyle::fill) {
    target_->FillGeometry(geometry, brush);
  } else {
    target_->DrawGeometry(geometry, brush, FLOAT(paint.strokeWidth), strokeStyle(paint.strokeCap));
  }
}

// A blurred edge, approximated: rounded rects from `blur` outside the shape to `blur` inside it,
// each adding an equal share of the colour, so that the edge fades out over twice the blur.
void D2DCanvas::softFill(const RRect& rrect, Color color, double blur, const RRect* hiddenUnder) {
  if (color.alpha() == 0) return;
  // Roughly one step per unit of blur, from 2 to 8; a blur of 0.5 or less is one sharp fill.
  const int steps = blur <= 0.5 ? 1 : std::clamp(int(std::ceil(blur)), 2, 8);
  // Stacked layers multiply what they let through, so each takes the n-th root: opacity 0.5 in 4
  // steps gives 0.159 each, as 0.841 to the fourth is 0.5. The cap at 0.999 matters for opaque
  // colours, where a share of 1 would make the outermost step solid and leave no fade.
  const double share = steps == 1 ? color.opacity() : 1 - std::pow(1 - std::min(color.opacity(), 0.999), 1.0 / steps);
  ID2D1Brush* brush = solid(color.withOpacity(share));
  if (!brush) return;
  for (int i = 0; i < steps; ++i) {
    // Steps sit at the middle of equal bands, from the largest to the smallest: a blur of 4 in 4
    // steps gives 3, 1, -1 and -3.
    const double by = steps == 1 ? 0 : blur - 2 * blur * (i + 0.5) / steps;
    RRect layer = inflated(rrect, by);
    if (layer.rect.width <= 0 || layer.rect.height <= 0) break;
    const BorderRadius r = fittedRadius(layer);
    // The steps shrink from here on: once one is hidden, so are the rest.
    if (hiddenUnder && rrectWithin({layer.rect, r}, {hiddenUnder->rect, fittedRadius(*hiddenUnder)}, kHiddenMargin)) {
      break;
    }
    ++softStepsDrawn_;
    if (r.isZero()) {
      target_->FillRectangle(toRect(layer.rect), brush);
    } else if (uniformRadius(r)) {
      target_->FillRoundedRectangle(D2D1::RoundedRect(toRect(layer.rect), FLOAT(r.topLeft), FLOAT(r.topLeft)), brush);
    } else if (auto geometry = rrectGeometry(layer)) {
      target_->FillGeometry(geometry.Get(), brush);
    }
  }
}

// The hold ends before the drawing starts. softFill needs no visibility check here, because
// drawShadow made it and each change of clip or transform draws the shadow before taking effect.
// With an opaque fill to follow, the steps that lie well inside it are left out.
void D2DCanvas::drawHeldShadow(const RRect* opaqueFillNext) {
  if (!heldShadow_) return;
  const HeldShadow held = *heldShadow_;
  heldShadow_.reset();
  softFill(held.rrect, held.shadow.color, held.shadow.blurRadius, opaqueFillNext);
}

void D2DCanvas::drawRect(const Rect& rect, const Paint& paint) {
  if (heldShadow_) {
    const RRect shape{rect, {}};
    drawHeldShadow(opaqueSolidFill(paint) ? &shape : nullptr);
  }
  if (drawsNothing(paint) || prepareToDraw(reachOf(rect, paint))) return;
  // Only solid-colour fills are blurred; strokes and gradients keep sharp edges whatever their
  // sigma. The division sets the blur distance: a sigma of 4 gives about 6.93, which softFill
  // draws in 7 steps.
  if (paint.style == PaintStyle::fill && paint.blurSigma > 0 && !paint.gradient && !paint.radialGradient) {
    softFill({rect, {}}, paint.color, paint.blurSigma / 0.57735);
    return;
  }
  ID2D1Brush* brush = brushFor(paint, rect);
  if (!brush) return;
  if (paint.style == PaintStyle::fill) {
    target_->FillRectangle(toRect(rect), brush);
  } else {
    target_->DrawRectangle(toRect(rect), brush, FLOAT(paint.strokeWidth), strokeStyle(paint.strokeCap));
  }
}

void D2DCanvas::drawRRect(const RRect& rrect, const Paint& paint) {
  if (heldShadow_) drawHeldShadow(opaqueSolidFill(paint) ? &rrect : nullptr);
  if (drawsNothing(paint) || prepareToDraw(reachOf(rrect.rect, paint))) return;
  if (paint.style == PaintStyle::fill && paint.blurSigma > 0 && !paint.gradient && !paint.radialGradient) {
    softFill(rrect, paint.color, paint.blurSigma / 0.57735);
    return;
  }
  const BorderRadius r = fittedRadius(rrect);
  if (r.isZero()) {
    // The held shadow is already drawn by now, so drawRect only repeats the visibility checks.
    drawRect(rrect.rect, paint);
    return;
  }
  if (!uniformRadius(r)) {
    ComPtr<ID2D1Geometry> geometry = rrectGeometry(rrect);
    fillOrStroke(geometry.Get(), paint, rrect.rect);
    return;
  }
  ID2D1Brush* brush = brushFor(paint, rrect.rect);
  if (!brush) return;
  const D2D1_ROUNDED_RECT shape = D2D1::RoundedRect(toRect(rrect.rect), FLOAT(r.topLeft), FLOAT(r.topLeft));
  if (paint.style == PaintStyle::fill) {
    target_->FillRoundedRectangle(shape, brush);
  } else {
    target_->DrawRoundedRectangle(shape, brush, FLOAT(paint.strokeWidth), strokeStyle(paint.strokeCap));
  }
}

namespace {

// The colour of a gradient `at` (0 to 1) along it.
Color colorAlong(const std::vector<Color>& colors, const std::vector<double>& stops, double at) {
  if (colors.empty()) return Color::transparent();
  auto where = [&](std::size_t i) {
    return i < stops.size() ? stops[i] : colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1);
  };
  if (at <= where(0)) return colors.front();
  for (std::size_t i = 1; i < colors.size(); ++i) {
    const double from = where(i - 1), to = where(i);
    if (at > to) continue;
    return Color::lerp(colors[i - 1], colors[i], to > from ? (at - from) / (to - from) : 1.0);
  }
  return colors.back();
}

}  // namespace

// Stands in for a centred radial gradient where gradient alpha does not work, by stacking solid
// discs. There is about one ring per root DIP of radius, at most 600: a radius of 40 at scale 2
// gives 80.
void D2DCanvas::ringFill(Offset center, double radius, const RadialGradient& gradient) {
  const double scale = std::max(std::abs(double(transform_._11)), 1e-3);
  const int rings = std::clamp(int(std::ceil(radius * scale)), 1, 600);
  // The discs cover the fill's area many times over: they are drawn into a kept picture, which
  // frames that repeat the fill (a glow at rest) draw again as it is. Blended in the picture's
  // premultiplied pixels, the discs' rounding errors do not add up as they do on the frame.
  FLOAT dpiX = 96, dpiY = 96;
  root_->GetDpi(&dpiX, &dpiY);
  const double devicePixels = scale * dpiX / 96.0;
  // The key holds what shapes the picture: size, device scale, colours and stops. The centre is
  // left out, so the same glow drawn elsewhere can reuse it.
  D2DOffscreens::PictureKey key{radius, gradient.radius, devicePixels};
  for (const Color& color : gradient.colors) key.push_back(double(color.argb));
  key.insert(key.end(), gradient.stops.begin(), gradient.stops.end());
  // Two pixels more than the diameter leave a pixel of border for the soft edge. A radius of 40 at
  // 2.5 device pixels per unit gives 202, and `half` below is then 40.4, so the picture lands at
  // its true size.
  const double side = std::ceil(2 * radius * devicePixels) + 2;
  const UINT32 pixels = UINT32(std::min(side, double(kLargestKeptPicture)));
  auto draw = [&](ID2D1RenderTarget* into) {
    const FLOAT middle = FLOAT(pixels) / 2;
    drawRings(into, D2D1::Point2F(middle, middle), radius, devicePixels, rings, gradient);
  };
  ID2D1Bitmap* picture = side > kLargestKeptPicture ? nullptr : offscreens_->keptPicture(root_, key, pixels, draw);
  if (!picture) {
    // Too large, or no picture to be had: the discs go straight to the target, in logical units,
    // hence a unit of 1.
    drawRings(target_, toPoint(center.dx, center.dy), radius, 1, rings, gradient);
    return;
  }
  const double half = pixels / (2 * devicePixels);
  target_->DrawBitmap(picture, D2D1::RectF(FLOAT(center.dx - half), FLOAT(center.dy - half), FLOAT(center.dx + half),
                                           FLOAT(center.dy + half)),
                      1, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, D2D1::RectF(0, 0, FLOAT(pixels), FLOAT(pixels)));
}

// Draws from the largest disc to the smallest, each adding just the opacity missing at its radius.
// `unit` turns logical lengths into those of `into`. Discs can only add, so where the gradient
// gets more see-through towards the centre, the outer opacity stays.
void D2DCanvas::drawRings(ID2D1RenderTarget* into, D2D1_POINT_2F center, double radius, double unit, int rings,
                          const RadialGradient& gradient) {
  double outside = 0;  // the opacity already laid down at the current radius by the larger discs
  for (int k = rings; k >= 1; --k) {
    const double r = radius * k / rings;
    const Color color = colorAlong(gradient.colors, gradient.stops, r / (gradient.radius * 2 * radius));
    const double wanted = color.opacity();
    if (wanted <= outside + 1e-4) continue;
    // Solves for the disc that lifts the opacity from `outside` to `wanted`: from 0.2 to 0.5 takes
    // 1 - 0.5 / 0.8 = 0.375, and 0.2 + 0.8 * 0.375 is 0.5 again.
    const double share = outside >= 1 ? 0 : 1 - (1 - wanted) / (1 - outside);
    ID2D1Brush* brush = solid(color.withOpacity(share));
    if (!brush) return;
    into->FillEllipse(D2D1::Ellipse(center, FLOAT(r * unit), FLOAT(r * unit)), brush);
    outside = wanted;
  }
}

void D2DCanvas::drawCircle(Offset center, double radius, const Paint& paint) {
  drawHeldShadow();
  if (radius <= 0 || drawsNothing(paint)) return;
  if (prepareToDraw(reachOf({center.dx - radius, center.dy - radius, 2 * radius, 2 * radius}, paint))) return;
  const Rect bounds{center.dx - radius, center.dy - radius, 2 * radius, 2 * radius};
  // The discs share one centre, so only a gradient centred in the circle can be built from them.
  if (paint.style == PaintStyle::fill && paint.radialGradient && paint.radialGradient->center == Alignment::center() &&
      !gradientAlphaWorks()) {
    ringFill(center, radius, *paint.radialGradient);
    return;
  }
  if (paint.style == PaintStyle::fill && paint.blurSigma > 0 && !paint.gradient && !paint.radialGradient) {
    softFill({bounds, BorderRadius::circular(radius)}, paint.color, paint.blurSigma / 0.57735);
    return;
  }
  ID2D1Brush* brush = brushFor(paint, bounds);
  if (!brush) return;
  const D2D1_ELLIPSE ellipse = D2D1::Ellipse(toPoint(center.dx, center.dy), FLOAT(radius), FLOAT(radius));
  if (paint.style == PaintStyle::fill) {
    target_->FillEllipse(ellipse, brush);
  } else {
    target_->DrawEllipse(ellipse, brush, FLOAT(paint.strokeWidth), strokeStyle(paint.strokeCap));
  }
}

// The bounds serve only to place a gradient's ends. For a level or upright line one side is zero,
// and a gradient still runs along the other.
void D2DCanvas::drawLine(Offset from, Offset to, const Paint& paint) {
  drawHeldShadow();
  if (drawsNothing(paint) || prepareToDraw(reachOfLine(from, to, paint))) return;
  const Rect bounds{std::min(from.dx, to.dx), std::min(from.dy, to.dy), std::abs(to.dx - from.dx),
                    std::abs(to.dy - from.dy)};
  ID2D1Brush* brush = brushFor(paint, bounds);
  if (!brush) return;
  // Direct2D's own DrawLine makes a new geometry for each line.
  const ComPtr<ID2D1Geometry> line = geometries_->line(toPoint(from.dx, from.dy), toPoint(to.dx, to.dy));
  if (line) target_->DrawGeometry(line.Get(), brush, FLOAT(paint.strokeWidth), strokeStyle(paint.strokeCap));
}

void D2DCanvas::drawPath(const Path& path, const Paint& paint) {
  drawHeldShadow();
  if (drawsNothing(paint)) return;
  if (const std::optional<Rect> reach = reachOfPath(path, paint); !reach || prepareToDraw(*reach)) return;
  if (path.commands().empty()) return;
  const ComPtr<ID2D1Geometry> geometry = geometries_->path(path);
  if (!geometry) return;
  D2D1_RECT_F b{};
  Rect bounds;
  // An empty geometry reports its left beyond its right. The bounds then stay at their defaults
  // and the inverted ones never reach the gradient's placement.
  if (SUCCEEDED(geometry->GetBounds(nullptr, &b)) && b.right >= b.left) {
    bounds = {b.left, b.top, double(b.right) - b.left, double(b.bottom) - b.top};
  }
  fillOrStroke(geometry.Get(), paint, bounds);
}

// Draws nothing yet: the shadow waits for the next call, which may be an opaque fill hiding most
// of it. One shadow is held at a time, so of several in a row the earlier ones are drawn in full
// and in order. Clips are promoted now, which leaves target_ ready for the later drawing.
void D2DCanvas::drawShadow(const RRect& rrect, const BoxShadow& shadow) {
  drawHeldShadow();
  if (shadow.color.alpha() == 0 || prepareToDraw(reachOfShadow(rrect, shadow))) return;
  heldShadow_ = HeldShadow{rrect, shadow};
}

void D2DCanvas::drawImage(const ImageRef& image, const Rect& destination, double opacity) {
  drawHeldShadow();
  if (!image.pixels || opacity <= 0 || destination.width <= 0 || destination.height <= 0) return;
  if (prepareToDraw(reachOfImage(destination))) return;
  // Asks with root_ and not target_: the cache empties itself when the target changes, so passing
  // an offscreen would drop every bitmap on each switch.
  ID2D1Bitmap* bitmap = bitmaps_->bitmapFor(root_, image.pixels);
  if (!bitmap) return;
  target_->DrawBitmap(bitmap, toRect(destination), FLOAT(std::min(opacity, 1.0)),
                      D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
}

// Runs the steps of prepareToDraw separately, because promotion is judged by a tighter box than
// visibility. The order is the same: clips, promotion, drawn area.
void D2DCanvas::drawText(const TextLayout& layout, Offset topLeft) {
  drawHeldShadow();
  if (layout.style.color.alpha() == 0) return;
  const Rect reach = reachOfText(layout, topLeft);
  if (outsideClips(reach)) return;
  if (roundedClipsOpen_ > 0) {  // judged by where glyphs can reach, not by the damage's generous bound
    const Rect ink =
        placedBounds(layout).shift(topLeft).inflate(kGlyphOverhang * layout.style.fontSize + kInkAntialias);
    promoteClipsReaching(onRoot(&ink, transform_), pushes_.size());
  }
  if (outsideDrawnArea(reach)) return;
  for (const TextLine& line : layout.lines) {
    if (line.text.empty()) continue;
    DWriteTextShaper::Line shaped = shaper_.layoutLine(line.text, layout.style);
    ID2D1Brush* brush = solid(layout.style.color);
    if (!shaped.layout || !brush) continue;
    // The line's baseline where layout put it, whatever fallback fonts did to the line's height.
    target_->DrawTextLayout(toPoint(topLeft.dx + line.left, topLeft.dy + line.baseline - shaped.baseline),
                            shaped.layout.Get(), brush, D2D1_DRAW_TEXT_OPTIONS_ENABLE_COLOR_FONT);
  }
}

}  // namespace toolkit::windows
