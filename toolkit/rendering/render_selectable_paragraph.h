#pragma once

#include "toolkit/rendering/render_basic.h"
#include "toolkit/rendering/text_positions.h"

namespace toolkit {

// A paragraph with a selected range of its text drawn behind the glyphs.
class RenderSelectableParagraph : public RenderParagraph {
 public:
  int selectionStart = 0;  // code points of `text`
  int selectionEnd = 0;
  Color selectionColor = Color(0x663390FF);

  // In this box's coordinates.
  int positionAt(Offset local) const { return toolkit::positionAt(TextShaper::current(), textLayout(), local); }
  int characterAt(Offset local) const { return toolkit::characterAt(TextShaper::current(), textLayout(), local); }
  std::vector<Rect> selectionRects() const;
  void paint(Canvas& canvas, Offset offset) override;
};

}  // namespace toolkit
