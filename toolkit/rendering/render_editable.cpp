/*
 * Lays out, scrolls and paints editable text, and maps between points and text positions. Layout
 * shapes the text, sizes the box and then moves scroll_ just far enough to show the caret; the
 * geometry methods and paint rely on that layout and scroll. The text helpers work in unscrolled
 * text coordinates, so rectangles going out have scroll_ subtracted and points coming in have it
 * added.
 */
#include "toolkit/rendering/render_editable.h"

#include <algorithm>

#include "toolkit/rendering/text_positions.h"

namespace toolkit {

namespace {
// Keeps [from, to) inside a window of `extent` starting at `scroll`, within [0, limit].
double follow(double scroll, double from, double to, double extent, double limit) {
  // A caret from 118 to 120 in an extent of 100 moves scroll from 0 to 20. The start is tested
  // second, so it wins when the range is wider than the window.
  if (to - scroll > extent) scroll = to - extent;
  if (from - scroll < 0) scroll = from;
  return std::clamp(scroll, 0.0, std::max(0.0, limit));
}
}  // namespace

Size RenderEditable::performLayout(const BoxConstraints& constraints) {
  const TextShaper& shaper = TextShaper::current();
  // A single line is shaped without a width limit, so it never wraps and can scroll sideways
  // instead.
  double wrap = maxLines == 1 ? kInfinity : constraints.maxWidth;
  layout_.update(shaper, text, style, wrap, 0, TextOverflow::clip, maxLines != 1);
  int lines = std::max<int>(1, int(laidOut().lines.size()));
  int shown = maxLines > 0 ? std::min(lines, maxLines) : lines;
  // The extra caretWidth leaves room for a caret after the last glyph.
  double width = constraints.hasBoundedWidth() ? constraints.maxWidth : laidOut().size.width + caretWidth;
  Size size = constraints.constrain({width, shown * laidOut().lineHeight});
  Rect caret = toolkit::caretRect(shaper, laidOut(), selectionExtent, caretWidth);
  const Offset scrolledBefore = scroll_;
  if (maxLines == 1) {
    scroll_ = {follow(scroll_.dx, caret.left, caret.right(), size.width, laidOut().size.width + caretWidth - size.width), 0};
  } else {
    scroll_ = {0, follow(scroll_.dy, caret.top, caret.bottom(), size.height, laidOut().size.height - size.height)};
  }
  if (!(scroll_ == scrolledBefore)) markNeedsPaint();
  return size;
}

Rect RenderEditable::caretRect() const {
  return toolkit::caretRect(TextShaper::current(), laidOut(), selectionExtent, caretWidth).shift(Offset{} - scroll_);
}

std::vector<Rect> RenderEditable::selectionRects() const {
  // The base may lie after the extent when selecting backwards, so the two are put in order first.
  auto rects = toolkit::selectionRects(TextShaper::current(), laidOut(), std::min(selectionBase, selectionExtent),
                                       std::max(selectionBase, selectionExtent));
  for (Rect& r : rects) r = r.shift(Offset{} - scroll_);
  return rects;
}

int RenderEditable::positionAt(Offset local) const {
  return toolkit::positionAt(TextShaper::current(), laidOut(), local + scroll_);
}

int RenderEditable::positionOnAdjacentLine(int direction) const {
  Rect caret = toolkit::caretRect(TextShaper::current(), laidOut(), selectionExtent, caretWidth);
  int line = lineOfPosition(laidOut(), selectionExtent) + direction;
  if (line < 0) return 0;
  // Moving below the last line goes to the end of the text, as moving above the first goes to 0.
  if (line >= int(laidOut().lines.size())) return laidOut().lines.empty() ? 0 : laidOut().lines.back().end;
  // Caret and line top are both unscrolled, so this calls the free function; the member positionAt
  // would add scroll_ again.
  return toolkit::positionAt(TextShaper::current(), laidOut(), {caret.left, laidOut().lines[std::size_t(line)].top});
}

void RenderEditable::paint(Canvas& canvas, Offset offset) {
  canvas.save();
  canvas.clipRect(Rect::fromOffsetSize(offset, size()));
  if (showSelection && selectionBase != selectionExtent) {
    Paint fill;
    fill.color = selectionColor;
    for (const Rect& r : selectionRects()) canvas.drawRect(r.shift(offset), fill);
  }
  // A long paste has thousands of lines; the box shows a few.
  canvas.drawText(linesWithin(laidOut(), scroll_.dy, scroll_.dy + size().height), offset - scroll_);
  if (showCaret && selectionBase == selectionExtent) {
    Paint fill;
    fill.color = caretColor;
    canvas.drawRect(caretRect().shift(offset), fill);
  }
  canvas.restore();
}

}  // namespace toolkit
