#include "toolkit/rendering/render_repaint_boundary.h"

namespace toolkit {

void RenderRepaintBoundary::paint(Canvas& canvas, Offset offset) {
  if (auto* recorder = dynamic_cast<PictureRecorder*>(&canvas)) {
    recorder->drawChildLayer(this, offset);  // an outer boundary records; it asks again when played
    return;
  }
  if (paintDirty()) {
    PictureRecorder recorder;
    paintChildren(recorder, {});
    picture_ = recorder.finish();
    clearPaintDirty();
    ++recordings_;
  }
  canvas.save();
  canvas.translate(offset.dx, offset.dy);
  picture_.playback(canvas);
  canvas.restore();
}

}  // namespace toolkit
