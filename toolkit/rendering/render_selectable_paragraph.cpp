/*
 * Fills the rectangles of the selected range before the base class paints the text, so the glyphs
 * stay on top; an empty or reversed range yields no rectangles.
 */
#include "toolkit/rendering/render_selectable_paragraph.h"

namespace toolkit {

std::vector<Rect> RenderSelectableParagraph::selectionRects() const {
  if (selectionStart >= selectionEnd) return {};
  return toolkit::selectionRects(TextShaper::current(), textLayout(), selectionStart, selectionEnd);
}

void RenderSelectableParagraph::paint(Canvas& canvas, Offset offset) {
  const Paint fill{.color = selectionColor};
  for (const Rect& r : selectionRects()) canvas.drawRect(r.shift(offset), fill);
  RenderParagraph::paint(canvas, offset);
}

}  // namespace toolkit
