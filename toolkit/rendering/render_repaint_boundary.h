#pragma once

#include "toolkit/rendering/picture.h"
#include "toolkit/rendering/render_box.h"

namespace toolkit {

// Paints its subtree into a picture of its own and plays that back on later frames, until a box
// inside marks its paint (RenderBox::markNeedsPaint). Changes around it do not repaint it, and
// changes inside it repaint nothing around it.
class RenderRepaintBoundary : public RenderBox {
 public:
  RenderRepaintBoundary() { setRepaintBoundary(); }
  void paint(Canvas& canvas, Offset offset) override;
  // How often its subtree was painted anew.
  int recordings() const { return recordings_; }

 private:
  Picture picture_;
  int recordings_ = 0;
};

}  // namespace toolkit
