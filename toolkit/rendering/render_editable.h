#pragma once

#include <string>
#include <vector>

#include "toolkit/rendering/render_box.h"
#include "toolkit/rendering/text.h"

namespace toolkit {

// The text of an editable field with its selection and caret. One line scrolls sideways and a
// limited number of lines scrolls up and down, so the caret stays in view.
class RenderEditable : public RenderBox {
 public:
  std::string text;  // as shown (an obscured field shows one dot per code point)
  TextStyle style;
  int maxLines = 1;  // 1: a single line; 0: as many lines as the text has; n: up to n lines high
  int selectionBase = 0;
  int selectionExtent = 0;  // the caret; code points
  bool showCaret = false;
  bool showSelection = false;
  Color caretColor;
  Color selectionColor = Color(0x663390FF);
  double caretWidth = 2;

  const TextLayout& textLayout() const { return layout_.layout(); }
  // How far the text is moved (left or up) to keep the caret in view.
  Offset scrollOffset() const { return scroll_; }
  // In this box's coordinates, the scroll applied.
  Rect caretRect() const;
  std::vector<Rect> selectionRects() const;
  int positionAt(Offset local) const;
  // The position a line above (-1) or below (+1) the caret, at the caret's x.
  int positionOnAdjacentLine(int direction) const;

  bool hitTestSelf(Offset) override { return true; }
  void paint(Canvas& canvas, Offset offset) override;

 protected:
  Size performLayout(const BoxConstraints& constraints) override;

 private:
  const TextLayout& laidOut() const { return layout_.layout(); }
  TextLayoutMemo layout_;
  Offset scroll_;
};

}  // namespace toolkit
