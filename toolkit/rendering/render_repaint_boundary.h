#pragma once

#include <optional>

#include "toolkit/rendering/picture.h"
#include "toolkit/rendering/render_box.h"

namespace toolkit {

// Paints its subtree into a picture of its own and plays that back on later frames, until a box
// inside marks its paint (RenderBox::markNeedsPaint). Changes around it do not repaint it, and
// changes inside it repaint nothing around it. Measured through a DamageCanvas, it notes where its
// drawing landed and adds to the frame's damage what changed (the calls that differ from its last
// recording, or all it drew before and draws now), and is left out of frames that draw only areas
// it does not reach.
class RenderRepaintBoundary : public RenderBox {
 public:
  RenderRepaintBoundary() { setRepaintBoundary(); }
  void paint(Canvas& canvas, Offset offset) override;
  // How often its subtree was painted anew.
  int recordings() const { return recordings_; }

 private:
  void play(Canvas& canvas, Offset offset);

  Picture picture_;
  int recordings_ = 0;
  bool measured_ = false;
  std::optional<Rect> drawn_;  // on the surface, when measured; none: it drew nothing
  Rect placed_;                // where it was played on the surface, when measured
};

}  // namespace toolkit
