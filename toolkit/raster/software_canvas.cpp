/*
 * Draws shapes, shadows, images, text and kept pictures as premultiplied pixels, into the target
 * or the innermost open layer. Most drawings find the box of pixels they can reach within the
 * clip, choose a colour or shader, and send coverage through a SpanPainter that also applies
 * rounded clips. A stack of states holds transform, clip and layer count; a restore pops one and
 * blends any layer it opened into the surface below. A blurred shadow is held back until the next
 * operation, which draws it first, before the state can change. Outlines, masks and rasterizer are
 * shared through the cache, so the order of steps matters.
 */
#include "toolkit/raster/software_canvas.h"

#include <algorithm>
#include <cmath>

#include "toolkit/raster/gaussian_blur.h"
#include "toolkit/raster/image_shader.h"
#include "toolkit/raster/pixel_math.h"
#include "toolkit/raster/stroker.h"
#include "toolkit/rendering/frame_damage.h"
#include "toolkit/rendering/picture_playback.h"

namespace toolkit::raster {
namespace {

// How far flattened curves may stray, in device pixels.
constexpr double kFlatness = 0.025;

// A paint with a gradient is never skipped here, even if its own colour has alpha 0.
bool seeThrough(const Paint& paint) { return !paint.gradient && !paint.radialGradient && paint.color.alpha() == 0; }

bool blurredFill(const Paint& paint) { return paint.style == PaintStyle::fill && paint.blurSigma > 0; }

// The slack absorbs rounding from the transform, so an edge at 11.9999999 still counts as lying on
// a pixel boundary.
bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

// Writes runs of coverage into a mask, times the coverage of `parent` (none: as they are).
struct MaskWriter {
  CoverageMask& mask;
  const CoverageMask* parent;
  // Nothing is checked against the bounds: the rasterizer must have been reset to a box inside
  // `mask`, and `parent` must cover that box too. Pixels without a run keep the 0 the mask was
  // cleared to.
  void operator()(int y, int x, int count, unsigned coverage) const {
    std::uint8_t* out = mask.at(x, y);
    const std::uint8_t* p = parent ? parent->at(x, y) : nullptr;
    for (int i = 0; i < count; ++i) out[i] = std::uint8_t(p ? mul255(coverage, p[i]) : coverage);
  }
};

// The pixels wholly inside a rounded rectangle (`device`: its box in device pixels), as two bands:
// the full width between the corners' heights, and the full height between their widths.
struct SolidBands {
  IntRect wide, tall;
};
// The largest corner radius stands for all four, which can only make the bands smaller than they
// might be. A 100 by 40 box at 0, 0 with radius 8 and scale 1 gives rows 8 to 32 at full width and
// columns 8 to 92 at full height.
SolidBands solidBands(const RRect& rrect, const Rect& device, const DeviceTransform& m) {
  const BorderRadius r = fittedRadius(rrect);
  const double radius = std::max({r.topLeft, r.topRight, r.bottomRight, r.bottomLeft});
  const double rx = radius * std::abs(m.sx), ry = radius * std::abs(m.sy);
  const Rect& d = device;
  return {IntRect::within({d.left, d.top + ry, d.width, d.height - 2 * ry}),
          IntRect::within({d.left + rx, d.top, d.width - 2 * rx, d.height})};
}

}  // namespace

SoftwareCanvas::SoftwareCanvas(Pixmap& target, double deviceScale, RasterCache& cache, const GlyphSource* glyphs,
                               Offset origin)
    : target_(target), deviceScale_(deviceScale > 0 ? deviceScale : 1), cache_(cache), glyphs_(glyphs) {
  State root;
  // `origin` is already in device pixels and is not multiplied by the scale.
  root.transform = {deviceScale_, deviceScale_, origin.dx, origin.dy};
  root.clip = {0, 0, target.width, target.height};
  states_.push_back(root);
  // States refer to rounded clips by index into this list, so a second canvas on the same cache
  // would break the clips of one still drawing.
  cache_.roundedClips.clear();
}

SoftwareCanvas::~SoftwareCanvas() { finish(); }

// The shadow goes first, while the state it was drawn under is still on top; the restores then
// blend the open layers down to the target. A second call finds nothing left to do, so the
// destructor may follow an explicit finish.
void SoftwareCanvas::finish() {
  drawHeldShadow();
  while (states_.size() > 1) restore();
}

void SoftwareCanvas::setDrawnArea(const Rect& area) {
  drawHeldShadow();
  drawnArea_ = area;
  const IntRect kept = IntRect::centresIn({area.left * deviceScale_, area.top * deviceScale_,
                                           area.width * deviceScale_, area.height * deviceScale_});
  // Every saved state is narrowed, not just the current one, or a later restore would bring back a
  // clip reaching outside the area.
  for (State& s : states_) s.clip = s.clip.intersect(kept);
}

Surface SoftwareCanvas::surface() const {
  // `layers` counts the open layers, so the innermost one has index `layers - 1`, and 0 means
  // drawing straight to the target.
  if (state().layers == 0) return Surface::of(target_);
  return cache_.layer(state().layers - 1).surface();
}

Rect SoftwareCanvas::toDevice(const Rect& r) const {
  // A negative scale swaps the mapped corners, hence the minimum and the absolute differences.
  const Offset a = state().transform.apply(r.topLeft()), b = state().transform.apply({r.right(), r.bottom()});
  return {std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::abs(b.dx - a.dx), std::abs(b.dy - a.dy)};
}

IntRect SoftwareCanvas::visibleBox(const Rect& reach) const {
  return IntRect::centresIn(toDevice(reach)).intersect(state().clip);
}

double SoftwareCanvas::tolerance() const {
  const DeviceTransform& m = state().transform;
  // Outlines are flattened in logical units, so the device tolerance is divided by the larger
  // scale: at scale 2 it is 0.0125. The lower limit keeps a scale of 0 from dividing by zero.
  return kFlatness / std::max({std::abs(m.sx), std::abs(m.sy), 1e-6});
}

// Returns null when every rounded clip in the chain keeps `box` whole within one of its two bands.
// Otherwise the innermost clip's mask is returned, even if an outer clip is the one that cuts,
// because each mask already includes its parents' coverage. This may build masks, which overwrites
// the shared rasterizer.
const CoverageMask* SoftwareCanvas::clipMaskFor(const IntRect& box) {
  for (int i = state().roundedClip; i >= 0; i = cache_.roundedClips[std::size_t(i)].parent) {
    const RasterCache::RoundedClip& clip = cache_.roundedClips[std::size_t(i)];
    if (!clip.wholeWide.contains(box) && !clip.wholeTall.contains(box)) return &builtClipMask(state().roundedClip);
  }
  return nullptr;
}

const CoverageMask& SoftwareCanvas::builtClipMask(int index) {
  RasterCache::RoundedClip& clip = cache_.roundedClips[std::size_t(index)];
  // Masks are stored by depth, and a chain of clips has one clip at each depth. A later sibling
  // can therefore take over the buffer of a clip that has been restored.
  if (clip.masked) return cache_.clipMask(clip.depth);
  // The parent comes first because building it uses the same outline and rasterizer as the steps
  // below. Its bounds contain this clip's, as clipRRect cuts each new clip to the current one.
  const CoverageMask* parent = clip.parent >= 0 ? &builtClipMask(clip.parent) : nullptr;
  CoverageMask& mask = cache_.clipMask(clip.depth, clip.bounds);
  Outline& shape = cache_.clipShape;  // not the shape being drawn
  shape.clear(kFlatness / std::max({std::abs(clip.toDevice.sx), std::abs(clip.toDevice.sy), 1e-6}));
  shape.addRRect(clip.rrect);
  cache_.rasterizer.reset(clip.bounds);
  shape.fillInto(cache_.rasterizer, clip.toDevice);
  cache_.rasterizer.sweep(MaskWriter{mask, parent});
  clip.masked = true;
  return mask;
}

// The mask is chosen for `box` alone: with a null mask, spans painted outside it would miss a
// rounded clip.
SpanPainter SoftwareCanvas::painterFor(const IntRect& box, std::uint32_t color, const RowShader* shader) {
  return SpanPainter(surface(), clipMaskFor(box), color, shader, cache_.row(target_.width));
}

void SoftwareCanvas::fillOutline(const Outline& outline, const IntRect& box, std::uint32_t color,
                                 const RowShader* shader) {
  const SpanPainter painter = painterFor(box, color, shader);  // first: it may make a clip's mask
  CoverageRasterizer& rasterizer = cache_.rasterizer;
  rasterizer.reset(box);
  outline.fillInto(rasterizer, state().transform);
  rasterizer.sweep(painter);
}

// `bounds` places the gradient, while `reach` also takes in what the paint adds around the shape
// and decides which pixels are visited. `trace` builds the outline in the cache and runs only once
// something is known to be visible.
template <class Trace>
void SoftwareCanvas::paintShape(const Paint& paint, const Rect& bounds, const Rect& reach, Trace&& trace) {
  if (seeThrough(paint)) return;
  const IntRect box = visibleBox(reach);
  if (box.empty()) return;
  GradientShader gradient;
  const RowShader* shader = gradient.prepare(paint, bounds, state().transform) ? &gradient : nullptr;
  const std::uint32_t color = premultiplied(paint.color);
  if (blurredFill(paint)) {
    const Outline& shape = trace();
    const BlurPlacement at = blurPlacement(IntRect::around(toDevice(shape.bounds())), paint.blurSigma);
    // Painting may build a clip mask here, which reuses the rasterizer but leaves the blur's own
    // mask untouched.
    drawMask(blurredCoverage(shape, at), at.x, at.y, box, color, shader);
    return;
  }
  fillOutline(trace(), box, color, shader);
}

// `x` and `y` move the mask from its own coordinates to the device. `flats`, if given, holds one
// run of equal coverage per mask row, and `hidden` names bands the next fill will cover, which are
// left unpainted.
void SoftwareCanvas::drawMask(const CoverageMask& mask, int x, int y, const IntRect& box, std::uint32_t color,
                              const RowShader* shader, const std::vector<BlurredMask::Flat>* flats,
                              const Hidden* hidden) {
  const IntRect placed{mask.bounds.left + x, mask.bounds.top + y, mask.bounds.right + x, mask.bounds.bottom + y};
  const IntRect area = placed.intersect(box);
  if (area.empty()) return;
  const SpanPainter painter = painterFor(area, color, shader);
  auto span = [&](int row, int from, int to) {
    if (to <= from) return;
    const std::uint8_t* values = mask.at(from - x, row - y);
    if (!flats) {
      painter.masked(row, from, to - from, values);
      return;
    }
    // Left of the row's flat run, the run, right of it.
    const BlurredMask::Flat& flat = (*flats)[std::size_t(row - placed.top)];
    // With `x` 5, a row from 5 to 105 and a flat run of 10 to 90, the run lies at 15 to 95: 10
    // masked pixels, 80 of one coverage, then 10 masked ones read from `values + 90`. Clamping the
    // end to at least `f0` makes a run outside the row empty rather than negative.
    const int f0 = std::clamp(flat.from + x, from, to), f1 = std::clamp(flat.to + x, f0, to);
    if (f0 > from) painter.masked(row, from, f0 - from, values);
    if (f1 > f0 && flat.coverage) painter(row, f0, f1 - f0, flat.coverage);
    if (to > f1) painter.masked(row, f1, to - f1, values + (f1 - from));
  };
  for (int row = area.top; row < area.bottom; ++row) {
    const IntRect* skipped = nullptr;
    if (hidden) {
      // A row within both bands uses the wide one. If a rounded clip has emptied that band, no row
      // matches it and the tall one can still apply.
      if (row >= hidden->wide.top && row < hidden->wide.bottom) skipped = &hidden->wide;
      else if (row >= hidden->tall.top && row < hidden->tall.bottom) skipped = &hidden->tall;
    }
    if (!skipped || skipped->empty()) {
      span(row, area.left, area.right);
      continue;
    }
    span(row, area.left, std::clamp(skipped->left, area.left, area.right));
    span(row, std::clamp(skipped->right, area.left, area.right), area.right);
  }
}

SoftwareCanvas::BlurPlacement SoftwareCanvas::blurPlacement(const IntRect& around, double sigma) const {
  const DeviceTransform& m = state().transform;
  const double sigmaX = sigma * std::abs(m.sx), sigmaY = sigma * std::abs(m.sy);
  // One pixel more than the blur reaches on each side. If blurReach gives 6, `rx` is 7, and a box
  // with left 10 and width 40 becomes left 3 and width 54.
  const int rx = blurReach(sigmaX) + 1, ry = blurReach(sigmaY) + 1;
  return {around.left - rx, around.top - ry, around.width() + 2 * rx, around.height() + 2 * ry, sigmaX, sigmaY};
}

// The result lives in the shared scratch mask and lasts only until the next call, so it must be
// drawn or copied before then.
CoverageMask& SoftwareCanvas::blurredCoverage(const Outline& shape, const BlurPlacement& at, Offset shift) {
  CoverageMask& mask = cache_.blurScratch({0, 0, at.width, at.height});
  const DeviceTransform& m = state().transform;
  cache_.rasterizer.reset(mask.bounds);
  // The mask starts at 0, 0, so the placement is taken off the translation; `shift` carries the
  // snapping of cached shadows.
  shape.fillInto(cache_.rasterizer, {m.sx, m.sy, m.tx + shift.dx - at.x, m.ty + shift.dy - at.y});
  cache_.rasterizer.sweep(MaskWriter{mask, nullptr});
  gaussianBlur(mask, at.sigmaX, at.sigmaY, cache_.blurFloats);
  return mask;
}

// Finds what a fill about to be drawn will cover completely, so the held shadow can skip it. Only
// a plain, opaque, unblurred fill qualifies; through anything else the shadow could show.
std::optional<SoftwareCanvas::Hidden> SoftwareCanvas::hiddenBy(const RRect& shape, const Paint& paint) {
  if (paint.style != PaintStyle::fill || paint.gradient || paint.radialGradient || paint.blurSigma > 0 ||
      paint.color.alpha() < 255) {
    return std::nullopt;
  }
  const SolidBands inside = solidBands(shape, toDevice(shape.rect), state().transform);
  Hidden hidden{inside.wide.intersect(state().clip), inside.tall.intersect(state().clip)};
  // Under a rounded clip's soft edge the fill leaves some of what lies below.
  for (IntRect* band : {&hidden.wide, &hidden.tall}) {
    if (!band->empty() && clipMaskFor(*band)) *band = {};
  }
  return hidden;
}

// Has to run before the transform, clip or layer changes, because the held shadow is placed with
// the state current now, not with a saved copy.
void SoftwareCanvas::drawHeldShadow(const std::optional<Hidden>& hidden) {
  if (!heldShadow_) return;
  const HeldShadow held = *heldShadow_;
  heldShadow_.reset();
  const IntRect box = visibleBox(reachOfShadow(held.rrect, held.shadow));
  // A blur radius of 10 gives a sigma of about 6.27.
  drawBlurredRRect(held.rrect, 0.57735 * held.shadow.blurRadius + 0.5, premultiplied(held.shadow.color), nullptr, box,
                   hidden ? &*hidden : nullptr);
}

void SoftwareCanvas::drawBlurredRRect(const RRect& rrect, double sigma, std::uint32_t color, const RowShader* shader,
                                      const IntRect& box, const Hidden* hidden) {
  const DeviceTransform& m = state().transform;
  const double ax = std::abs(m.sx), ay = std::abs(m.sy);
  // On a quarter of a device pixel: a shadow that moves meets its mask again, and the blur hides
  // the shift.
  const Rect exact = toDevice(rrect.rect);
  // A left edge at 10.3 becomes 10.25, so `snap.dx` is -0.05.
  const Offset snap{std::round(exact.left * 4) / 4 - exact.left, std::round(exact.top * 4) / 4 - exact.top};
  const Rect d = exact.shift(snap);
  const BlurPlacement at = blurPlacement(IntRect::around(d), sigma);
  const BorderRadius r = fittedRadius(rrect);
  using Q = BlurredMasks;
  // Only the fraction of the position is in the key, so a shadow moved by whole pixels finds the
  // same mask. Radii are scaled by the horizontal scale alone; the ratio of the two scales and the
  // flip bits tell apart shapes that would otherwise share a key.
  const BlurredMasks::Key key{Q::quantized(d.left - std::floor(d.left)), Q::quantized(d.top - std::floor(d.top)),
                              Q::quantized(d.width), Q::quantized(d.height), Q::quantized(r.topLeft * ax),
                              Q::quantized(r.topRight * ax), Q::quantized(r.bottomRight * ax),
                              Q::quantized(r.bottomLeft * ax), Q::quantized(at.sigmaX), Q::quantized(at.sigmaY),
                              Q::quantized(ay / std::max(ax, 1e-9)), (m.sx < 0 ? 1 : 0) + (m.sy < 0 ? 2 : 0)};
  const BlurredMask* blurred = cache_.blurredMasks.find(key);
  if (!blurred) {
    Outline& shape = cache_.shape;
    shape.clear(tolerance());
    shape.addRRect(rrect);
    blurred = &cache_.blurredMasks.keep(key, BlurredMask::of(blurredCoverage(shape, at, snap)));
  }
  drawMask(blurred->mask, at.x, at.y, box, color, shader, &blurred->flats, hidden);
}

void SoftwareCanvas::save() {
  drawHeldShadow();
  State s = state();
  // The copy must not inherit the flag, or restoring this state would blend the enclosing layer
  // too early.
  s.opensLayer = false;
  states_.push_back(s);
}

void SoftwareCanvas::restore() {
  drawHeldShadow();
  if (states_.size() <= 1) return;
  const State closed = states_.back();
  // Popped before blending, so that surface() names the surface below the layer rather than the
  // layer itself.
  states_.pop_back();
  if (closed.opensLayer) compositeLayer(closed);
}

void SoftwareCanvas::saveLayer(double opacity) {
  drawHeldShadow();
  save();
  // Full opacity needs no layer: drawing continues on the same surface, and the saved state alone
  // balances the restore.
  if (opacity >= 1) return;
  State& s = state();
  if (opacity <= 0) {  // nothing drawn until the restore shows
    s.clip = {};
    return;
  }
  s.opensLayer = true;
  s.layerOpacity = coverageByte(opacity);
  // The layer covers just the current clip, since nothing drawn until its restore can land outside
  // that. Its index is the count before the increment; from then on surface() returns it.
  cache_.openLayer(s.layers, s.clip);
  ++s.layers;
}

// No clip is applied here: the layer's bounds are the clip it was opened with, and drawings into
// it have already passed through the rounded clips.
void SoftwareCanvas::compositeLayer(const State& closed) {
  // A very small opacity rounds to 0: 0.001 times 255 plus 0.5 truncates to 0.
  if (closed.layerOpacity == 0) return;
  LayerPixels& layer = cache_.layer(closed.layers - 1);
  const Surface below = surface();
  const IntRect& b = layer.bounds;
  for (int y = b.top; y < b.bottom; ++y) {
    const std::uint32_t* from = layer.values.data() + std::size_t(y - b.top) * std::size_t(b.width());
    std::uint32_t* to = below.at(b.left, y);
    for (int i = 0; i < b.width(); ++i) {
      if (from[i]) to[i] = srcOver(to[i], scalePixel(from[i], closed.layerOpacity));
    }
  }
}

// Computes what the pixels would be if all open layers were restored now, without changing the
// layers or the target. Parts of `box` outside the target come out as 0.
void SoftwareCanvas::readShown(const IntRect& box, std::vector<std::uint32_t>& out) {
  drawHeldShadow();
  out.assign(std::size_t(box.width()) * std::size_t(box.height()), 0);
  const IntRect inTarget = box.intersect({0, 0, target_.width, target_.height});
  if (inTarget.empty()) return;
  auto at = [&](int x, int y) -> std::uint32_t& {
    return out[std::size_t(y - box.top) * std::size_t(box.width()) + std::size_t(x - box.left)];
  };
  // Each open layer goes into the one below it at its restore, the outermost into the target.
  std::vector<const State*> opened;
  for (const State& s : states_) {
    if (s.opensLayer) opened.push_back(&s);
  }
  if (opened.empty()) {
    for (int y = inTarget.top; y < inTarget.bottom; ++y) {
      std::copy_n(target_.row(y) + inTarget.left, inTarget.width(), &at(inTarget.left, y));
    }
    return;
  }
  for (int y = inTarget.top; y < inTarget.bottom; ++y) {
    for (int x = inTarget.left; x < inTarget.right; ++x) {
      std::uint32_t layered = 0;
      // States are stacked in opening order, so going backwards starts at the innermost layer.
      // Each step puts the result so far over the layer's own pixel and then scales by that
      // layer's opacity, the same order the restores would follow.
      for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
        LayerPixels& layer = cache_.layer((*it)->layers - 1);
        const IntRect& b = layer.bounds;
        const bool inside = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
        const std::uint32_t own = inside ? *layer.surface().at(x, y) : 0;
        layered = scalePixel(srcOver(own, layered), (*it)->layerOpacity);
      }
      at(x, y) = srcOver(target_.at(x, y), layered);
    }
  }
}

void SoftwareCanvas::translate(double dx, double dy) {
  drawHeldShadow();
  DeviceTransform& m = state().transform;
  // The offset is in logical units: 10 at scale 2 moves the origin by 20 device pixels.
  m.tx += dx * m.sx;
  m.ty += dy * m.sy;
}

void SoftwareCanvas::scale(double sx, double sy) {
  drawHeldShadow();
  DeviceTransform& m = state().transform;
  // The translation stays as it is, so scaling happens around the current origin.
  m.sx *= sx;
  m.sy *= sy;
}

void SoftwareCanvas::clipRect(const Rect& rect) {
  drawHeldShadow();
  state().clip = state().clip.intersect(IntRect::centresIn(toDevice(rect)));
}

void SoftwareCanvas::clipRRect(const RRect& rrect) {
  drawHeldShadow();
  if (fittedRadius(rrect).isZero()) {
    clipRect(rrect.rect);
    return;
  }
  State& s = state();
  const Rect d = toDevice(rrect.rect);
  // Unlike clipRect, this takes in the pixels the edge only partly covers, since the mask gives
  // them partial coverage.
  const IntRect bounds = IntRect::around(d).intersect(s.clip);
  s.clip = bounds;
  if (bounds.empty()) return;
  const SolidBands inside = solidBands(rrect, d, s.transform);
  RasterCache::RoundedClip clip;
  clip.rrect = rrect;
  clip.toDevice = s.transform;
  clip.bounds = bounds;
  clip.wholeWide = inside.wide;
  clip.wholeTall = inside.tall;
  clip.parent = s.roundedClip;
  // One deeper than the enclosing clip, so this mask doesn't overwrite the parent's, which it is
  // multiplied with.
  clip.depth = s.roundedClip < 0 ? 0 : cache_.roundedClips[std::size_t(s.roundedClip)].depth + 1;
  if (cache_.roundedClips.size() == cache_.roundedClips.capacity()) cache_.noteGrowth();
  cache_.roundedClips.push_back(clip);
  // An index rather than a pointer, because adding a clip may move the list. Restores don't remove
  // entries, so indices in saved states stay valid.
  s.roundedClip = int(cache_.roundedClips.size()) - 1;
}

void SoftwareCanvas::drawRect(const Rect& rect, const Paint& paint) {
  // Asked only when a shadow is held, as hiddenBy may build clip masks.
  if (heldShadow_) drawHeldShadow(hiddenBy({rect, {}}, paint));
  if (paint.style == PaintStyle::stroke) {
    paintShape(paint, rect, reachOf(rect, paint), [&]() -> const Outline& {
      cache_.stroke.clear(tolerance());
      strokeRRect({rect, {}}, paint.strokeWidth, cache_.stroke);
      return cache_.stroke;
    });
    return;
  }
  if (seeThrough(paint)) return;
  const IntRect box = visibleBox(reachOf(rect, paint));
  if (box.empty()) return;
  if (blurredFill(paint)) {
    // drawRRect handles blurred fills before it looks at the corners, so it doesn't send this one
    // back here.
    drawRRect({rect, {}}, paint);
    return;
  }
  GradientShader gradient;
  const RowShader* shader = gradient.prepare(paint, rect, state().transform) ? &gradient : nullptr;
  const std::uint32_t color = premultiplied(paint.color);
  const Rect d = toDevice(rect);
  // With an opaque colour, whole edges and no clip mask, every pixel is fully covered and can be
  // overwritten without blending.
  if (!shader && !clipMaskFor(box) && alphaOf(color) == 255 && whole(d.left) && whole(d.top) && whole(d.right()) &&
      whole(d.bottom())) {
    const IntRect area = IntRect::around(d).intersect(box);
    const Surface s = surface();
    for (int y = area.top; y < area.bottom; ++y) std::fill_n(s.at(area.left, y), area.width(), color);
    return;
  }
  rectRuns(d, box, painterFor(box, color, shader));
}

void SoftwareCanvas::drawRRect(const RRect& rrect, const Paint& paint) {
  if (heldShadow_) drawHeldShadow(hiddenBy(rrect, paint));
  if (blurredFill(paint)) {
    const IntRect box = visibleBox(reachOf(rrect.rect, paint));
    if (seeThrough(paint) || box.empty()) return;
    GradientShader gradient;
    const RowShader* shader = gradient.prepare(paint, rrect.rect, state().transform) ? &gradient : nullptr;
    drawBlurredRRect(rrect, paint.blurSigma, premultiplied(paint.color), shader, box);
    return;
  }
  if (fittedRadius(rrect).isZero()) {
    // The held shadow has already been drawn above, so drawRect finds none.
    drawRect(rrect.rect, paint);
    return;
  }
  paintShape(paint, rrect.rect, reachOf(rrect.rect, paint), [&]() -> const Outline& {
    if (paint.style == PaintStyle::stroke) {
      cache_.stroke.clear(tolerance());
      strokeRRect(rrect, paint.strokeWidth, cache_.stroke);
      return cache_.stroke;
    }
    cache_.shape.clear(tolerance());
    cache_.shape.addRRect(rrect);
    return cache_.shape;
  });
}

void SoftwareCanvas::drawCircle(Offset center, double radius, const Paint& paint) {
  const Rect bounds{center.dx - radius, center.dy - radius, 2 * radius, 2 * radius};
  // A circle without a radius draws nothing, but the shadow held before it must still appear, with
  // nothing hidden.
  if (heldShadow_) drawHeldShadow(radius > 0 ? hiddenBy({bounds, BorderRadius::circular(radius)}, paint) : std::nullopt);
  if (radius <= 0) return;
  if (blurredFill(paint)) {
    drawRRect({bounds, BorderRadius::circular(radius)}, paint);
    return;
  }
  paintShape(paint, bounds, reachOf(bounds, paint), [&]() -> const Outline& {
    if (paint.style == PaintStyle::stroke) {
      cache_.stroke.clear(tolerance());
      strokeRRect({bounds, BorderRadius::circular(radius)}, paint.strokeWidth, cache_.stroke);
      return cache_.stroke;
    }
    cache_.shape.clear(tolerance());
    cache_.shape.addEllipse({center.dx, center.dy}, radius, radius);
    return cache_.shape;
  });
}

void SoftwareCanvas::drawLine(Offset from, Offset to, const Paint& paint) {
  drawHeldShadow();
  const Rect bounds{std::min(from.dx, to.dx), std::min(from.dy, to.dy), std::abs(to.dx - from.dx),
                    std::abs(to.dy - from.dy)};
  Paint stroked = paint;
  // Forced to stroke so that a fill paint with a blur doesn't take the blurred fill path.
  stroked.style = PaintStyle::stroke;
  paintShape(stroked, bounds, reachOfLine(from, to, paint), [&]() -> const Outline& {
    // `shape` holds the centre line and `stroke` the outline made from it; they must be separate
    // buffers, as one is read while the other is written.
    cache_.shape.clear(tolerance());
    cache_.shape.moveTo({from.dx, from.dy});
    cache_.shape.lineTo({to.dx, to.dy});
    cache_.shape.endFigure();
    cache_.stroke.clear(tolerance());
    strokeOutline(cache_.shape, paint.strokeWidth, paint.strokeCap, cache_.stroke);
    return cache_.stroke;
  });
}

void SoftwareCanvas::drawPath(const Path& path, const Paint& paint) {
  drawHeldShadow();
  const std::optional<Rect> reach = reachOfPath(path, paint);
  if (!reach || seeThrough(paint) || visibleBox(*reach).empty()) return;
  Outline& shape = cache_.shape;
  // Traced before paintShape, unlike the other shapes, because the gradient is placed over the
  // flattened path's bounds. The checks above spare that work for paths that can't be seen.
  shape.clear(tolerance());
  shape.addPath(path);
  if (shape.empty()) return;
  paintShape(paint, shape.bounds(), *reach, [&]() -> const Outline& {
    if (paint.style == PaintStyle::fill) return shape;
    cache_.stroke.clear(tolerance());
    strokeOutline(shape, paint.strokeWidth, paint.strokeCap, cache_.stroke);
    return cache_.stroke;
  });
}

void SoftwareCanvas::drawShadow(const RRect& rrect, const BoxShadow& shadow) {
  drawHeldShadow();
  if (shadow.color.alpha() == 0 || visibleBox(reachOfShadow(rrect, shadow)).empty()) return;
  if (shadow.blurRadius <= 0) {
    Paint sharp;
    sharp.color = shadow.color;
    drawRRect(rrect, sharp);
    return;
  }
  // Kept until the next operation: if that is an opaque fill, the part of the shadow beneath it
  // need not be painted.
  heldShadow_ = HeldShadow{rrect, shadow};
}

void SoftwareCanvas::drawImage(const ImageRef& image, const Rect& destination, double opacity) {
  drawHeldShadow();
  if (!image.pixels || opacity <= 0 || destination.width <= 0 || destination.height <= 0) return;
  const IntRect box = visibleBox(reachOfImage(destination));
  if (box.empty()) return;
  const Rect d = toDevice(destination);
  if (d.width <= 0 || d.height <= 0) return;
  // Shrunk more than twice, from a halved copy: bilinear sampling alone would skip pixels.
  const double shrink = std::min(image.pixels->width / d.width, image.pixels->height / d.height);
  // The less shrunk axis decides, so neither loses more detail than needed. An 800 by 800 image
  // drawn at 160 by 100 shrinks 5 and 8 times; log2 of 5 is about 2.3, which gives level 2.
  const int level = shrink > 2 ? int(std::floor(std::log2(shrink))) : 0;
  const Pixmap* pixels = cache_.images.level(image.pixels, level);
  if (!pixels) return;
  const ImageShader shader(*pixels, d, coverageByte(opacity));
  rectRuns(d, box, painterFor(box, 0, &shader));
}

void SoftwareCanvas::drawText(const TextLayout& layout, Offset topLeft) {
  drawHeldShadow();
  if (!glyphs_ || layout.style.color.alpha() == 0) return;
  const IntRect box = visibleBox(reachOfText(layout, topLeft));
  if (box.empty()) return;
  const unsigned opacity = unsigned(layout.style.color.alpha());
  glyphs_->glyphs(layout, topLeft, state().transform, [&](const GlyphMask& glyph) {
    const IntRect area = IntRect{glyph.left, glyph.top, glyph.left + glyph.width, glyph.top + glyph.height}.intersect(box);
    if (area.empty()) return;
    // Offsets count from the glyph's own top left corner, so a glyph cut by the box still reads
    // the right rows and columns.
    auto offset = [&](int y) { return std::size_t(y - glyph.top) * std::size_t(glyph.width) + std::size_t(area.left - glyph.left); };
    if (glyph.colors) {
      const SpanPainter painter = painterFor(area, 0, nullptr);
      for (int y = area.top; y < area.bottom; ++y) painter.colors(y, area.left, area.width(), glyph.colors + offset(y), opacity);
      return;
    }
    if (!glyph.coverage) return;
    // A glyph's own colour is weakened by the text's alpha: 128 with 128 gives 64.
    const Color color = glyph.color ? glyph.color->withAlpha(mul255(unsigned(glyph.color->alpha()), opacity)) : layout.style.color;
    const SpanPainter painter = painterFor(area, premultiplied(color), nullptr);
    for (int y = area.top; y < area.bottom; ++y) painter.masked(y, area.left, area.width(), glyph.coverage + offset(y));
  });
}

// True means the picture is dealt with, even if nothing of it is visible; false means none of it
// has been drawn. The pixels are stored with their background already blended in, so they can be
// copied back without blending.
bool SoftwareCanvas::drawKeptPicture(const Picture& picture, Offset at) {
  const DeviceTransform& m = state().transform;
  // The key holds a single scale, so unequal or flipped scales can't be served.
  if (picture.id() == 0 || m.sx != m.sy || !(m.sx > 0) || state().clip.empty()) return false;
  drawHeldShadow();
  // Kept by the fraction of a device pixel its origin lies at; placed from the whole pixel.
  const Offset origin = m.apply(at);
  int wholeX = int(std::floor(origin.dx)), wholeY = int(std::floor(origin.dy));
  KeptPictures::Key key{picture.id(), m.sx, int(std::lround((origin.dx - wholeX) * 1024)),
                        int(std::lround((origin.dy - wholeY) * 1024))};
  // An origin at 12.25 gives whole pixel 12 and phase 256. At 12.9999 the phase rounds to 1024,
  // which is the next whole pixel: phase 0 at 13.
  if (key.phaseX == 1024) key.phaseX = 0, ++wholeX;
  if (key.phaseY == 1024) key.phaseY = 0, ++wholeY;
  KeptPictures& kept = cache_.keptPictures;
  const KeptPictures::Kept* found = nullptr;
  IntRect box;
  if (const IntRect* known = kept.boxOf(key)) {
    box = *known;
  } else {
    if (!kept.seenBefore(key)) return false;
    FrameDamage unused = FrameDamage::none();
    DamageCanvas measure(unused);
    measure.beginBoundary();
    playPictureAt(picture, measure, {});
    const std::optional<Rect> reach = measure.endBoundary();
    if (!reach) return true;  // it draws nothing
    const Rect device{reach->left * m.sx + origin.dx - wholeX, reach->top * m.sy + origin.dy - wholeY,
                      reach->width * m.sx, reach->height * m.sy};
    box = IntRect::around(device);
    if (!kept.fits(box)) return false;
  }
  const IntRect placed{wholeX + box.left, wholeY + box.top, wholeX + box.right, wholeY + box.bottom};
  const IntRect area = placed.intersect(state().clip);
  if (area.empty()) return true;
  // Copying replaces pixels outright, which would ignore the partial coverage at a rounded clip's
  // edge.
  if (clipMaskFor(area)) return false;
  const Surface below = surface();
  // What lies beneath must be one colour.
  const std::uint32_t beneath = *below.at(area.left, area.top);
  for (int y = area.top; y < area.bottom; ++y) {
    const std::uint32_t* row = below.at(area.left, y);
    if (std::any_of(row, row + area.width(), [&](std::uint32_t p) { return p != beneath; })) return false;
  }
  // Added after the box lookup, which doesn't need the colour; the pixels do, because soft edges
  // are blended with it.
  key.beneath = beneath;
  found = kept.find(key);
  if (!found) {
    KeptPictures::Kept drawn;
    drawn.box = box;
    drawn.pixels.reset(box.width(), box.height(), beneath);
    {
      // Uses a separate cache because this canvas still needs its own clips and buffers, and
      // constructing another on the same cache would clear the clip list. The whole box is drawn,
      // not just the visible area, so the result also serves when another part shows.
      SoftwareCanvas canvas(drawn.pixels, m.sx, cache_.forKeptPictures(), glyphs_, {m.tx - placed.left, m.ty - placed.top});
      playPictureAt(picture, canvas, at);
      canvas.finish();
    }
    found = &kept.keep(key, std::move(drawn));
  }
  for (int y = area.top; y < area.bottom; ++y) {
    const std::uint32_t* from = found->pixels.row(y - placed.top) + (area.left - placed.left);
    std::copy_n(from, area.width(), below.at(area.left, y));
  }
  return true;
}

}  // namespace toolkit::raster
