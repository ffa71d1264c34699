/*
 * Passes the canvas calls on to the software canvas and mirrors their effect on transform, clip
 * and opacity in a stack of states of its own. drawText uses the top state twice: to place the
 * glyph masks on device pixels, and to drop the pixels that the declared clips cut. It then reads
 * the canvas back before and after the real draw, so each kept pixel gets what lay beneath it and
 * what was shown. Every call that changes the state must reach both the canvas and the stack, or
 * the recorded ink no longer lines up with the pixels read back.
 */
#include "toolkit/testing/text_run_recorder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "toolkit/raster/pixel_math.h"

namespace toolkit {
namespace {

constexpr std::uint8_t kHalfCoverage = 128;

// Whether the logical point lies inside the rounded rectangle (its radii fitted as drawn).
bool insideRRect(const RRect& rrect, Offset p) {
  const Rect& r = rrect.rect;
  if (!r.contains(p)) return false;
  const BorderRadius radius = fittedRadius(rrect);
  // (cx, cy) is the centre of the corner's arc, and only points between it and the corner are
  // measured; elsewhere the rectangle test above has already decided. With radius 10 at the
  // origin, (2, 2) is 8 off each way, 128 > 100, so outside; (3, 3) gives 98, so inside.
  auto outsideCorner = [&](double cx, double cy, double rad, bool left, bool top) {
    if (rad <= 0) return false;
    const bool inCornerBox = (left ? p.dx < cx : p.dx > cx) && (top ? p.dy < cy : p.dy > cy);
    if (!inCornerBox) return false;
    const double dx = p.dx - cx, dy = p.dy - cy;
    return dx * dx + dy * dy > rad * rad;
  };
  return !outsideCorner(r.left + radius.topLeft, r.top + radius.topLeft, radius.topLeft, true, true) &&
         !outsideCorner(r.right() - radius.topRight, r.top + radius.topRight, radius.topRight, false, true) &&
         !outsideCorner(r.right() - radius.bottomRight, r.bottom() - radius.bottomRight, radius.bottomRight, false,
                        false) &&
         !outsideCorner(r.left + radius.bottomLeft, r.bottom() - radius.bottomLeft, radius.bottomLeft, true, false);
}

// Undoes the scale and shift of one axis at a time: with sx 2 and tx 10, device x 30 is logical x
// 10.
Offset toLogical(const raster::DeviceTransform& m, Offset device) {
  return {(device.dx - m.tx) / m.sx, (device.dy - m.ty) / m.sy};
}

}  // namespace

std::string TextRun::text() const {
  std::string joined;
  for (const TextLine& line : layout.lines) {
    if (!joined.empty()) joined += '\n';
    joined += line.text;
  }
  return joined;
}

TextRunRecorder::TextRunRecorder(raster::SoftwareCanvas& canvas, const raster::GlyphSource& glyphs,
                                 double deviceScale, const raster::IntRect& surface)
    : canvas_(canvas), glyphs_(glyphs), deviceScale_(deviceScale > 0 ? deviceScale : 1) {
  State root;
  root.transform = {deviceScale_, deviceScale_, 0, 0};
  root.clip = {double(surface.left), double(surface.top), double(surface.width()), double(surface.height())};
  // The drawn area is in logical pixels while the state's clip is in device pixels, hence the
  // scaling before they are intersected.
  if (std::optional<Rect> area = canvas.drawnArea()) {
    root.clip = root.clip.intersect(
        {area->left * deviceScale_, area->top * deviceScale_, area->width * deviceScale_, area->height * deviceScale_});
  }
  states_.push_back(root);
}

Rect TextRunRecorder::toDevice(const Rect& r) const {
  const raster::DeviceTransform& m = states_.back().transform;
  // Maps two opposite corners and orders them again, so a negative scale still gives a positive
  // size: with sx -1 and tx 100, left 10 and width 20 map to 90 and 70, which becomes left 70,
  // width 20.
  const Offset a = m.apply(r.topLeft()), b = m.apply({r.right(), r.bottom()});
  return {std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::abs(b.dx - a.dx), std::abs(b.dy - a.dy)};
}

void TextRunRecorder::save() {
  canvas_.save();
  states_.push_back(states_.back());
}

void TextRunRecorder::restore() {
  canvas_.restore();
  // The root state stays even after an unmatched restore, because the other methods read
  // states_.back() without a check.
  if (states_.size() > 1) states_.pop_back();
}

void TextRunRecorder::saveLayer(double opacity) {
  canvas_.saveLayer(opacity);
  states_.push_back(states_.back());
  // Nested layers multiply: 0.5 inside 0.5 records 0.25. The matching restore drops it with the
  // rest of the state.
  states_.back().opacity *= std::clamp(opacity, 0.0, 1.0);
}

void TextRunRecorder::translate(double dx, double dy) {
  canvas_.translate(dx, dy);
  raster::DeviceTransform& m = states_.back().transform;
  // The shift is in the current logical units, so it is scaled first: 10 under a scale of 2 moves
  // 20 device pixels. A later scale leaves tx and ty alone.
  m.tx += dx * m.sx;
  m.ty += dy * m.sy;
}

void TextRunRecorder::scale(double sx, double sy) {
  canvas_.scale(sx, sy);
  raster::DeviceTransform& m = states_.back().transform;
  m.sx *= sx;
  m.sy *= sy;
}

void TextRunRecorder::clipRect(const Rect& rect) {
  canvas_.clipRect(rect);
  State& s = states_.back();
  // Intersected in device pixels, so later translate and scale calls do not move a clip already
  // declared.
  s.clip = s.clip.intersect(toDevice(rect));
}

void TextRunRecorder::clipRRect(const RRect& rrect) {
  canvas_.clipRRect(rrect);
  State& s = states_.back();
  s.clip = s.clip.intersect(toDevice(rrect.rect));
  // The clip above holds only the bounding rectangle. The rounded shape is kept with the transform
  // of this moment, since the state's own may change before the next text.
  if (!fittedRadius(rrect).isZero()) s.rounded.push_back({rrect, s.transform});
}

bool TextRunRecorder::keeps(int x, int y) const {
  const State& s = states_.back();
  const Offset centre{x + 0.5, y + 0.5};
  if (!s.clip.contains(centre) || s.opacity <= 0) return false;
  for (const RoundedClip& clip : s.rounded) {
    // A rounded rectangle is convex, so a pixel whose four corners lie inside lies inside whole.
    for (Offset corner : {Offset{0, 0}, Offset{1, 0}, Offset{0, 1}, Offset{1, 1}}) {
      if (!insideRRect(clip.rrect, toLogical(clip.toDevice, {x + corner.dx, y + corner.dy}))) return false;
    }
  }
  return true;
}

void TextRunRecorder::drawText(const TextLayout& layout, Offset topLeft) {
  const State& s = states_.back();
  TextRun run;
  run.layout = layout;
  run.topLeft = topLeft;
  run.toDevice = s.transform;
  run.deviceScale = deviceScale_;
  run.opacity = s.opacity;
  // Starting from infinities lets the first line set both ends; without lines they are not used.
  double left = std::numeric_limits<double>::infinity(), right = -left;
  for (const TextLine& line : layout.lines) {
    left = std::min(left, line.left);
    right = std::max(right, line.left + line.width);
  }
  if (!layout.lines.empty()) {
    const double top = layout.lines.front().top, bottom = layout.lines.back().top + layout.lineHeight;
    const Rect device = toDevice({topLeft.dx + left, topLeft.dy + top, right - left, bottom - top});
    run.linesBox = {device.left / deviceScale_, device.top / deviceScale_, device.width / deviceScale_,
                    device.height / deviceScale_};
  }

  // The text alone, where the declared clips keep it: every pixel its glyphs cover at least half,
  // the strongest where glyphs overlap.
  const unsigned textAlpha = unsigned(layout.style.color.alpha()), layerAlpha = raster::coverageByte(s.opacity);
  // Worked out once for the glyphs that bring no colour of their own.
  const std::uint32_t colour = raster::scalePixel(raster::premultiplied(layout.style.color), layerAlpha);
  const raster::IntRect kept = raster::IntRect::centresIn(s.clip);
  glyphs_.glyphs(layout, topLeft, s.transform, [&](const raster::GlyphMask& glyph) {
    const raster::IntRect area =
        raster::IntRect{glyph.left, glyph.top, glyph.left + glyph.width, glyph.top + glyph.height}.intersect(kept);
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        // The index counts from the glyph's own corner, not from the cut area's: in a mask at (10,
        // 5) of width 8, pixel (12, 6) is entry 1 * 8 + 2 = 10.
        const std::size_t i = std::size_t(y - glyph.top) * std::size_t(glyph.width) + std::size_t(x - glyph.left);
        TextInk ink;
        ink.x = x;
        ink.y = y;
        if (glyph.colors) {
          ink.coverage = std::uint8_t(raster::alphaOf(glyph.colors[i]));
          ink.source = raster::scalePixel(glyph.colors[i], raster::mul255(textAlpha, layerAlpha));
          ink.colourGlyph = true;
        } else if (glyph.coverage) {
          ink.coverage = glyph.coverage[i];
          ink.source = colour;
          if (glyph.color) {
            const Color layer = glyph.color->withAlpha(int(raster::mul255(unsigned(glyph.color->alpha()), textAlpha)));
            ink.source = raster::scalePixel(raster::premultiplied(layer), layerAlpha);
          }
        }
        // A mask with neither colours nor coverage leaves coverage at 0 and drops out here.
        if (ink.coverage >= kHalfCoverage && keeps(x, y)) run.ink.push_back(ink);
      }
    }
  });
  // Equal pixels are sorted strongest first, so the unique call below, which keeps the first of
  // each group, keeps the strongest. The row order also gives the box its top and bottom further
  // down.
  std::sort(run.ink.begin(), run.ink.end(), [](const TextInk& a, const TextInk& b) {
    return a.y != b.y ? a.y < b.y : a.x != b.x ? a.x < b.x : a.coverage > b.coverage;
  });
  run.ink.erase(std::unique(run.ink.begin(), run.ink.end(),
                            [](const TextInk& a, const TextInk& b) { return a.x == b.x && a.y == b.y; }),
                run.ink.end());

  // Without ink there is no box to read, but the text is still drawn and its run recorded.
  if (run.ink.empty()) {
    canvas_.drawText(layout, topLeft);
    runs_.push_back(std::move(run));
    return;
  }
  raster::IntRect box{run.ink.front().x, run.ink.front().y, run.ink.front().x + 1, run.ink.back().y + 1};
  for (const TextInk& ink : run.ink) box = {std::min(box.left, ink.x), box.top, std::max(box.right, ink.x + 1), box.bottom};
  // The two reads must stand on either side of the draw and use the same box, since one index
  // serves both buffers below.
  canvas_.readShown(box, before_);
  canvas_.drawText(layout, topLeft);
  canvas_.readShown(box, after_);
  for (TextInk& ink : run.ink) {
    const std::size_t i = std::size_t(ink.y - box.top) * std::size_t(box.width()) + std::size_t(ink.x - box.left);
    ink.beneath = before_[i];
    ink.shown = after_[i];
  }
  runs_.push_back(std::move(run));
}

}  // namespace toolkit
