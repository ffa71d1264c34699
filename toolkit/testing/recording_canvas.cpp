/*
 * Records drawing calls as a list of operations instead of painting them. Bounds are mapped
 * through the current offset and scale, and each operation also stores the clip in force, so tests
 * can inspect the result without replaying the calls. Transform and clip live together on a stack
 * that save copies and restore pops. The queries afterwards read only the recorded list.
 */
#include "toolkit/testing/recording_canvas.h"

namespace toolkit {

// The base entry must exist because the other methods use the stack's top unchecked.
RecordingCanvas::RecordingCanvas() { stack_.emplace_back(); }

void RecordingCanvas::save() { stack_.push_back(stack_.back()); }

void RecordingCanvas::restore() {
  // The base entry is never popped, so a surplus restore does nothing.
  if (stack_.size() > 1) stack_.pop_back();
}

void RecordingCanvas::saveLayer(double opacity) {
  CanvasOp op{CanvasOpKind::saveLayer};
  op.opacity = opacity;
  record(op);
  // Pushing a state lets one restore end the layer, just as it ends a plain save.
  save();
}

void RecordingCanvas::translate(double dx, double dy) {
  auto& t = stack_.back();
  // The offset is in local units, so at scale 2 a move by 10 shifts the origin by 20.
  t.dx += dx * t.scale;
  t.dy += dy * t.scale;
}

void RecordingCanvas::scale(double sx, double) { stack_.back().scale *= sx; }

Rect RecordingCanvas::map(const Rect& r) const {
  const auto& t = stack_.back();
  return {t.dx + r.left * t.scale, t.dy + r.top * t.scale, r.width * t.scale, r.height * t.scale};
}

void RecordingCanvas::record(CanvasOp op) {
  // Clip calls record first and narrow afterwards, so a clip operation carries the clip that
  // surrounded it.
  op.clip = stack_.back().clip;
  ops_.push_back(std::move(op));
}

void RecordingCanvas::clipRect(const Rect& rect) {
  Rect m = map(rect);
  CanvasOp op{CanvasOpKind::clipRect, m};
  record(op);
  stack_.back().clip = stack_.back().clip.intersect(m);
}

void RecordingCanvas::clipRRect(const RRect& rrect) {
  Rect m = map(rrect.rect);
  CanvasOp op{CanvasOpKind::clipRRect, m};
  op.radius = rrect.radius;
  record(op);
  stack_.back().clip = stack_.back().clip.intersect(m);
}

void RecordingCanvas::drawRect(const Rect& rect, const Paint& paint) { record({CanvasOpKind::rect, map(rect), paint}); }

void RecordingCanvas::drawRRect(const RRect& rrect, const Paint& paint) {
  CanvasOp op{CanvasOpKind::rrect, map(rrect.rect), paint};
  op.radius = rrect.radius;
  record(op);
}

void RecordingCanvas::drawCircle(Offset c, double r, const Paint& paint) {
  record({CanvasOpKind::circle, map({c.dx - r, c.dy - r, 2 * r, 2 * r}), paint});
}

void RecordingCanvas::drawLine(Offset a, Offset b, const Paint& paint) {
  // The bounds ignore the stroke width, so a horizontal line has a height of 0.
  Rect r{std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::abs(a.dx - b.dx), std::abs(a.dy - b.dy)};
  record({CanvasOpKind::line, map(r), paint});
}

void RecordingCanvas::drawPath(const Path& path, const Paint& paint) {
  // The limits start inverted, so a path without points leaves l > r and is recorded with an empty
  // rectangle.
  double l = 1e18, t = 1e18, r = -1e18, b = -1e18;
  for (const auto& c : path.commands()) {
    for (std::size_t i = 0; i + 1 < c.args.size(); i += 2) {
      if (c.verb == Path::Verb::arcTo && i >= 4) break;
      l = std::min(l, c.args[i]);
      t = std::min(t, c.args[i + 1]);
      r = std::max(r, c.args[i]);
      b = std::max(b, c.args[i + 1]);
      if (c.verb == Path::Verb::arcTo) {
        // An arc counts with its whole oval: first arguments 10, 10, 20, 20 extend the bounds to
        // 30, 30, and later ones are not read as points.
        r = std::max(r, c.args[0] + c.args[2]);
        b = std::max(b, c.args[1] + c.args[3]);
        break;
      }
    }
  }
  record({CanvasOpKind::path, l <= r ? map({l, t, r - l, b - t}) : Rect{}, paint});
}

void RecordingCanvas::drawShadow(const RRect& rrect, const BoxShadow& shadow) {
  CanvasOp op{CanvasOpKind::shadow, map(rrect.rect)};
  op.radius = rrect.radius;
  op.shadow = shadow;
  record(op);
}

void RecordingCanvas::drawImage(const ImageRef& image, const Rect& destination, double opacity) {
  CanvasOp op{CanvasOpKind::image, map(destination)};
  op.image = image;
  op.opacity = opacity;
  record(op);
}

void RecordingCanvas::drawText(const TextLayout& layout, Offset topLeft) {
  CanvasOp op{CanvasOpKind::text, map(Rect::fromOffsetSize(topLeft, layout.size))};
  op.paint.color = layout.style.color;
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    if (i) op.text += '\n';
    op.text += layout.lines[i].text;
  }
  record(op);
}

std::vector<const CanvasOp*> RecordingCanvas::opsOf(CanvasOpKind kind) const {
  std::vector<const CanvasOp*> out;
  for (const auto& op : ops_) {
    // The pointers refer into the recorded list, so drawing more or clearing can leave them
    // dangling.
    if (op.kind == kind) out.push_back(&op);
  }
  return out;
}

std::vector<std::string> RecordingCanvas::visibleTexts() const {
  std::vector<std::string> out;
  for (const auto& op : ops_) {
    // Visibility is judged by the clip at the time of drawing. Opacity and later drawings on top
    // play no part.
    if (op.kind == CanvasOpKind::text && op.bounds.overlaps(op.clip)) out.push_back(op.text);
  }
  return out;
}

void RecordingCanvas::clear() {
  ops_.clear();
  stack_.assign(1, Transform{});
  // The drawn area outlives a clear and becomes the base clip again.
  if (drawnArea_) stack_.back().clip = *drawnArea_;
}

void RecordingCanvas::setDrawnArea(std::optional<Rect> area) {
  drawnArea_ = area;
  // This drops the current transform and all saved states but keeps the recorded operations, so it
  // belongs before drawing or between frames.
  stack_.assign(1, Transform{});
  if (area) stack_.back().clip = *area;
}

}  // namespace toolkit
