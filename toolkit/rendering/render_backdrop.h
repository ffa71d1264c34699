// Painting beneath siblings: a backdrop paints what its sources ask for (a glow, a halo) before
// it paints its child, so that whatever the child draws (cards, text) lies over it, wherever in
// the child's subtree each source sits.
#pragma once

#include <functional>

#include "toolkit/rendering/render_box.h"

namespace toolkit {

// Paints, in its own box's coordinates and beyond its bounds if it wants, beneath the nearest
// backdrop's child; paints its own child as usual.
class RenderBackdropSource : public RenderBox {
 public:
  std::function<void(Canvas&, Size)> painter;
  // Tells the backdrop to paint again (its painter changed).
  void markBackdropNeedsPaint();
};

class RenderBackdrop : public RenderBox {
 public:
  void paint(Canvas& canvas, Offset offset) override;
};

}  // namespace toolkit
