// Plays a recording's calls that set up drawing (transforms, clips, layers) onto a canvas and
// skips the rest; a full player adds the drawing calls on top.
#pragma once

#include "toolkit/rendering/picture.h"

namespace toolkit {

struct PictureStatePlayer {
  Canvas& canvas;
  void operator()(const Picture::Save&) const { canvas.save(); }
  void operator()(const Picture::Restore&) const { canvas.restore(); }
  void operator()(const Picture::SaveLayer& op) const { canvas.saveLayer(op.opacity); }
  void operator()(const Picture::Translate& op) const { canvas.translate(op.dx, op.dy); }
  void operator()(const Picture::Scale& op) const { canvas.scale(op.sx, op.sy); }
  void operator()(const Picture::ClipRect& op) const { canvas.clipRect(op.rect); }
  void operator()(const Picture::ClipRRect& op) const { canvas.clipRRect(op.rrect); }
  template <class Other>
  void operator()(const Other&) const {}
};

}  // namespace toolkit
