/*
 * Works out which parts of the surface a frame has to draw again. DamageCanvas takes the same
 * calls as a drawing canvas but only tracks transform and clip, turning each drawing call into a
 * surface rectangle that joins the innermost open boundary. Closing a boundary returns its bounds
 * and passes them on to the one around it. Two recordings of the same structure can instead be
 * compared call by call, so that only the differing calls count. The resulting areas go to
 * FrameDamage, which merges them into a short list or gives up and marks the whole surface.
 */
#include "toolkit/rendering/frame_damage.h"

#include <algorithm>
#include <cmath>

#include "toolkit/rendering/picture_state_player.h"

namespace toolkit {
namespace {

// Past this many separate areas a frame draws their union instead.
constexpr std::size_t kMostAreas = 4;
// What antialiasing may reach past a shape, in logical pixels (a device pixel at any scale used).
constexpr double kAntialiasOutset = 2;

// A rectangle of no size still stretches the result to its position; reachOfPath relies on this to
// gather single points.
Rect unite(const Rect& a, const Rect& b) {
  const double left = std::min(a.left, b.left), top = std::min(a.top, b.top);
  return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
  const Rect both = a.intersect(b);
  if (both.width <= 0 || both.height <= 0) return std::nullopt;
  return both;
}

bool finite(const Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Blur widens the reach for fills too: a filled shape with sigma 2 gets 3.46 + 6, about 9.46 on
// each side.
double strokeOutset(const Paint& paint) {
  double outset = paint.style == PaintStyle::stroke ? paint.strokeWidth : 0;
  if (paint.blurSigma > 0) outset += paint.blurSigma / 0.57735 + paint.blurSigma * 3;
  return outset;
}

}  // namespace

// Keeps the listed areas apart: a new one swallows those it overlaps or nearly touches, and the
// merged rectangle is added in their place.
void FrameDamage::add(const Rect& area) {
  if (whole_) return;
  // Must come before the size test: NaN compares false with zero, so it would slip through into
  // the list.
  if (!finite(area)) {
    makeWhole();
    return;
  }
  if (area.width <= 0 || area.height <= 0) return;
  Rect merged = area;
  // Starts over after each merge, because the grown rectangle may now reach areas already passed
  // and the erase invalidates the iterator. With 0-10 and 20-30 listed, adding 8-22 first grows to
  // 0-22, then to 0-30.
  for (bool grew = true; grew;) {
    grew = false;
    for (auto it = areas_.begin(); it != areas_.end(); ++it) {
      if (it->inflate(1).overlaps(merged)) {
        merged = unite(merged, *it);
        areas_.erase(it);
        grew = true;
        break;
      }
    }
  }
  areas_.push_back(merged);
  if (areas_.size() > kMostAreas) {
    Rect all = areas_.front();
    for (const Rect& r : areas_) all = unite(all, r);
    areas_ = {all};
  }
}

// The flag alone stands for the full surface from here on; `add` returns at once while it is set.
void FrameDamage::makeWhole() {
  whole_ = true;
  areas_.clear();
}

// Starts with one state, which `restore` never pops, so states_.back() is valid even after
// unmatched restores.
DamageCanvas::DamageCanvas(FrameDamage& damage) : damage_(damage), states_(1) {}

void DamageCanvas::beginBoundary() { open_.emplace_back(); }

// Bounds are in surface coordinates, and none means that nothing visible was drawn. Folding them
// into the enclosing boundary makes its bounds hold those of its children.
std::optional<Rect> DamageCanvas::endBoundary() {
  if (open_.empty()) return std::nullopt;
  const std::optional<Rect> bounds = open_.back();
  open_.pop_back();
  if (bounds && !open_.empty()) open_.back() = open_.back() ? unite(*open_.back(), *bounds) : *bounds;
  return bounds;
}

void DamageCanvas::addDamage(const std::optional<Rect>& area) {
  if (area) damage_.add(*area);
}

void DamageCanvas::save() { states_.push_back(states_.back()); }

void DamageCanvas::restore() {
  if (states_.size() > 1) states_.pop_back();
}

// Opacity does not change where pixels land, so a layer is a plain save here.
void DamageCanvas::saveLayer(double) { save(); }

void DamageCanvas::translate(double dx, double dy) {
  State& s = states_.back();
  // The shift is in local units, so the current scale applies: moving by 5 under a scale of 2 adds
  // 10.
  s.dx += dx * s.sx;
  s.dy += dy * s.sy;
}

void DamageCanvas::scale(double sx, double sy) {
  State& s = states_.back();
  s.sx *= sx;
  s.sy *= sy;
}

// A negative scale swaps the edges, hence the minimum and absolute values: with sx -1 and dx 100,
// a span from 10 to 30 lands on 70 to 90.
Rect DamageCanvas::toSurface(const Rect& local) const {
  const State& s = states_.back();
  const double x1 = s.dx + local.left * s.sx, x2 = s.dx + local.right() * s.sx;
  const double y1 = s.dy + local.top * s.sy, y2 = s.dy + local.bottom() * s.sy;
  return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
}

void DamageCanvas::clipRect(const Rect& rect) {
  State& s = states_.back();
  // Clips are snapped to whole device pixels, which may take in part of one more.
  const Rect clip = toSurface(rect).inflate(kAntialiasOutset);
  // Clips that do not meet leave a rectangle of no size rather than none, because no clip means
  // unclipped drawing.
  s.clip = s.clip ? intersection(*s.clip, clip).value_or(Rect{clip.left, clip.top, 0, 0}) : clip;
}

// The bounding rectangle stands in for the rounded shape, so the cut corners still count as
// visible.
void DamageCanvas::clipRRect(const RRect& rrect) { clipRect(rrect.rect); }

// None when the call is wholly clipped away. A reach that is not finite comes back unclipped, so
// that the caller ends up marking the whole surface.
std::optional<Rect> DamageCanvas::visible(const Rect& reach) const {
  const Rect drawn = toSurface(reach);
  const std::optional<Rect>& clip = states_.back().clip;
  if (!finite(drawn) || !clip) return drawn;
  return intersection(drawn, *clip);
}

// Calls made while no boundary is open leave no trace.
void DamageCanvas::include(const Rect& reach) {
  if (open_.empty()) return;
  const std::optional<Rect> drawn = visible(reach);
  if (!drawn) return;
  if (!finite(*drawn)) {
    damage_.makeWhole();
    return;
  }
  std::optional<Rect>& bounds = open_.back();
  bounds = bounds ? unite(*bounds, *drawn) : *drawn;
}

namespace {

// Where a drawing call reaches in its own coordinates; none for the calls that draw nothing
// themselves (transforms, clips, layers, nested boundaries).
struct CallReach {
  std::optional<Rect> operator()(const Picture::DrawRect& op) const { return reachOf(op.rect, op.paint); }
  std::optional<Rect> operator()(const Picture::DrawRRect& op) const { return reachOf(op.rrect.rect, op.paint); }
  std::optional<Rect> operator()(const Picture::DrawCircle& op) const {
    return reachOf({op.center.dx - op.radius, op.center.dy - op.radius, 2 * op.radius, 2 * op.radius}, op.paint);
  }
  std::optional<Rect> operator()(const Picture::DrawLine& op) const { return reachOfLine(op.from, op.to, op.paint); }
  std::optional<Rect> operator()(const Picture::DrawPath& op) const {
    // A path without points gives an empty rectangle, not none: none would class it as a set-up
    // call in addChangedCalls. FrameDamage then drops the empty area.
    return reachOfPath(op.path, op.paint).value_or(Rect{});
  }
  std::optional<Rect> operator()(const Picture::DrawShadow& op) const { return reachOfShadow(op.rrect, op.shadow); }
  std::optional<Rect> operator()(const Picture::DrawImage& op) const { return reachOfImage(op.destination); }
  std::optional<Rect> operator()(const Picture::DrawText& op) const { return reachOfText(op.layout, op.topLeft); }
  // A kind of call without an overload above lands here and is treated as set-up, so a new drawing
  // call needs its own overload for its changes to be added as damage.
  template <class Other>
  std::optional<Rect> operator()(const Other&) const {
    return std::nullopt;
  }
};

}  // namespace

// Adds damage only where calls at the same position differ. The first loop settles whether the
// recordings match in length, kinds of call and set-up calls before any damage is added, so a
// false result leaves the damage untouched.
bool DamageCanvas::addChangedCalls(const Picture& before, const Picture& after, Offset offset) {
  const std::vector<Picture::Op>& a = before.ops();
  const std::vector<Picture::Op>& b = after.ops();
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].index() != b[i].index()) return false;
    if (!std::visit(CallReach{}, a[i]) && !(a[i] == b[i])) return false;  // set-up calls must be the same
  }
  const std::size_t depth = states_.size();
  save();
  translate(offset.dx, offset.dy);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::optional<Rect> reach = std::visit(CallReach{}, a[i]);
    if (!reach) {
      // Keeps transform and clip in step for the calls that follow. Set-up calls were found equal,
      // so playing those of `before` serves both recordings.
      std::visit(PictureStatePlayer{*this}, a[i]);
    } else if (!(a[i] == b[i])) {
      // Both places count: the old pixels have to go and the new ones have to appear.
      addDamage(visible(*reach));
      if (const std::optional<Rect> now = std::visit(CallReach{}, b[i])) addDamage(visible(*now));
    }
  }
  // Drops the save above along with any the recording left open.
  states_.resize(depth);
  return true;
}

void DamageCanvas::drawRect(const Rect& rect, const Paint& paint) { include(reachOf(rect, paint)); }

void DamageCanvas::drawRRect(const RRect& rrect, const Paint& paint) { include(reachOf(rrect.rect, paint)); }

void DamageCanvas::drawCircle(Offset center, double radius, const Paint& paint) {
  include(reachOf({center.dx - radius, center.dy - radius, 2 * radius, 2 * radius}, paint));
}

void DamageCanvas::drawLine(Offset from, Offset to, const Paint& paint) { include(reachOfLine(from, to, paint)); }

void DamageCanvas::drawPath(const Path& path, const Paint& paint) {
  if (const std::optional<Rect> reach = reachOfPath(path, paint)) include(*reach);
}

void DamageCanvas::drawShadow(const RRect& rrect, const BoxShadow& shadow) { include(reachOfShadow(rrect, shadow)); }

void DamageCanvas::drawImage(const ImageRef&, const Rect& destination, double) { include(reachOfImage(destination)); }

void DamageCanvas::drawText(const TextLayout& layout, Offset topLeft) { include(reachOfText(layout, topLeft)); }

Rect reachOf(const Rect& shape, const Paint& paint) {
  return shape.inflate(strokeOutset(paint) + kAntialiasOutset);
}

// The width is added whatever the paint's style, since strokeOutset counts it for strokes only. A
// stroke paint 3 wide therefore gets 3 + 3 + 2 = 8 on each side.
Rect reachOfLine(Offset from, Offset to, const Paint& paint) {
  const Rect span{std::min(from.dx, to.dx), std::min(from.dy, to.dy), std::abs(from.dx - to.dx),
                  std::abs(from.dy - to.dy)};
  return span.inflate(paint.strokeWidth + strokeOutset(paint) + kAntialiasOutset);
}

// None when no command carries coordinates. The result may be larger than the curve itself, which
// costs some extra drawing but no curve arithmetic.
std::optional<Rect> reachOfPath(const Path& path, const Paint& paint) {
  std::optional<Rect> span;
  auto take = [&span](const Rect& r) { span = span ? unite(*span, r) : r; };
  for (const Path::Command& command : path.commands()) {
    const std::vector<double>& a = command.args;
    if (command.verb == Path::Verb::arcTo) {
      take({a[0], a[1], a[2], a[3]});  // the whole oval holds any arc of it
    } else {
      for (std::size_t i = 0; i + 1 < a.size(); i += 2) take({a[i], a[i + 1], 0, 0});  // control points hold the curve
    }
  }
  if (!span) return std::nullopt;
  return span->inflate(paint.strokeWidth + strokeOutset(paint) + kAntialiasOutset);
}

// A negative spread widens the bound as a positive one does: blur radius 8 with spread -3 gives 16
// + 3 + 2 = 21.
Rect reachOfShadow(const RRect& rrect, const BoxShadow& shadow) {
  return rrect.rect.inflate(shadow.blurRadius * 2 + std::abs(shadow.spreadRadius) + kAntialiasOutset);
}

Rect reachOfImage(const Rect& destination) { return destination.inflate(kAntialiasOutset); }

// The larger of the two sizes is used, so tightly set lines keep their margin: line height 12 with
// font size 16 gives 18 on each side.
Rect reachOfText(const TextLayout& layout, Offset topLeft) {
  // Glyphs may reach past their lines (accents, italics, fallback fonts): a line's height around them.
  return placedBounds(layout).shift(topLeft).inflate(std::max(layout.lineHeight, layout.style.fontSize) +
                                                     kAntialiasOutset);
}

}  // namespace toolkit
