#include "toolkit/rendering/render_repaint_boundary.h"

#include "toolkit/rendering/frame_damage.h"
#include "toolkit/rendering/picture_playback.h"

namespace toolkit {

void RenderRepaintBoundary::paint(Canvas& canvas, Offset offset) {
  if (auto* recorder = dynamic_cast<PictureRecorder*>(&canvas)) {
    recorder->drawChildLayer(this, offset);  // an outer boundary records; it asks again when played
    return;
  }
  const bool changed = paintDirty();
  Picture before;
  if (changed) {
    before = std::move(picture_);
    PictureRecorder recorder;
    paintChildren(recorder, {});
    picture_ = recorder.finish();
    clearPaintDirty();
    ++recordings_;
  }
  if (auto* damage = dynamic_cast<DamageCanvas*>(&canvas)) {
    const Rect placed = damage->placement(offset);
    damage->beginBoundary();
    play(canvas, offset);
    const std::optional<Rect> drawn = damage->endBoundary();
    const bool moved = !measured_ || placed != placed_;
    if (moved || drawn != drawn_ || changed) {
      // In place, only the calls that changed; else all it drew before and all it draws now.
      if (moved || !changed || !damage->addChangedCalls(before, picture_, offset)) {
        damage->addDamage(drawn_);
        damage->addDamage(drawn);
      }
    }
    drawn_ = drawn;
    placed_ = placed;
    measured_ = true;
    return;
  }
  if (const std::optional<Rect> area = canvas.drawnArea(); area && measured_ && (!drawn_ || !drawn_->overlaps(*area))) {
    return;
  }
  play(canvas, offset);
}

void RenderRepaintBoundary::play(Canvas& canvas, Offset offset) {
  // A drawing without other boundaries in it is the same each time it is played: a canvas may have
  // kept its pixels (a scrolling name's text, moved by whole device pixels).
  if (!picture_.hasChildLayers() && canvas.drawKeptPicture(picture_, offset)) return;
  canvas.save();
  playPictureAt(picture_, canvas, offset);  // where its boxes would have drawn without the boundary
  canvas.restore();
}

}  // namespace toolkit
