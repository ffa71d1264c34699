/*
 * Replays recorded drawing calls onto a canvas at an offset and closes recordings with a unique
 * id. One Player visits the operations in order and keeps a stack of pending offsets that mirrors
 * the canvas's own save stack. Nested boundaries are asked to paint themselves at the point where
 * they were recorded.
 */
#include "toolkit/rendering/picture.h"

#include <atomic>

#include "toolkit/rendering/picture_playback.h"

#include "toolkit/rendering/render_box.h"

namespace toolkit {
namespace {

// Adds the offset to the calls' coordinates until a recorded transform takes it into itself; the
// calls after that draw in the transform's coordinates.
class Player {
 public:
  Player(Canvas& canvas, Offset at) : canvas_(canvas), shifts_{at} {}

  void operator()(const Picture::Save&) {
    canvas_.save();
    // The copy is what a later Restore uncovers, bringing back the offset a transform inside the
    // save had absorbed, just as the canvas drops that transform.
    shifts_.push_back(shift());
  }
  void operator()(const Picture::Restore&) {
    canvas_.restore();
    // The first entry has no matching save and must stay, since shift() reads the last entry even
    // if the recording restores too often.
    if (shifts_.size() > 1) shifts_.pop_back();
  }
  void operator()(const Picture::SaveLayer& op) {
    canvas_.saveLayer(op.opacity);
    shifts_.push_back(shift());
  }
  void operator()(const Picture::Translate& op) {
    // The pending offset joins the recorded one in a single call: an offset of 10 and a
    // translation of 5 become translate(15), and later calls add nothing.
    canvas_.translate(op.dx + shift().dx, op.dy + shift().dy);
    shifts_.back() = {};
  }
  void operator()(const Picture::Scale& op) {
    // The offset is in unscaled units, so it must reach the canvas before the scale. Added to
    // coordinates afterwards, 10 would land as 20 under a scale of 2.
    takeShift();
    canvas_.scale(op.sx, op.sy);
  }
  void operator()(const Picture::ClipRect& op) { canvas_.clipRect(op.rect.shift(shift())); }
  void operator()(const Picture::ClipRRect& op) { canvas_.clipRRect(shifted(op.rrect)); }
  void operator()(const Picture::DrawRect& op) { canvas_.drawRect(op.rect.shift(shift()), op.paint); }
  void operator()(const Picture::DrawRRect& op) { canvas_.drawRRect(shifted(op.rrect), op.paint); }
  void operator()(const Picture::DrawCircle& op) { canvas_.drawCircle(op.center + shift(), op.radius, op.paint); }
  void operator()(const Picture::DrawLine& op) { canvas_.drawLine(op.from + shift(), op.to + shift(), op.paint); }
  void operator()(const Picture::DrawPath& op) {
    // Without an offset the recorded path is drawn directly, which spares rebuilding its commands.
    canvas_.drawPath(shift() == Offset{} ? op.path : shifted(op.path), op.paint);
  }
  void operator()(const Picture::DrawShadow& op) { canvas_.drawShadow(shifted(op.rrect), op.shadow); }
  void operator()(const Picture::DrawImage& op) {
    canvas_.drawImage(op.image, op.destination.shift(shift()), op.opacity);
  }
  void operator()(const Picture::DrawText& op) { canvas_.drawText(op.layout, op.topLeft + shift()); }
  // The boundary is dereferenced here, so it must still be alive when the picture is played.
  void operator()(const Picture::ChildLayer& op) { op.boundary->paint(canvas_, op.offset + shift()); }

 private:
  Offset shift() const { return shifts_.back(); }
  RRect shifted(const RRect& rrect) const { return {rrect.rect.shift(shift()), rrect.radius}; }
  Path shifted(const Path& path) const {
    const double x = shift().dx, y = shift().dy;
    Path moved;
    for (const Path::Command& command : path.commands()) {
      const std::vector<double>& a = command.args;
      switch (command.verb) {
        case Path::Verb::moveTo: moved.moveTo(a[0] + x, a[1] + y); break;
        case Path::Verb::lineTo: moved.lineTo(a[0] + x, a[1] + y); break;
        case Path::Verb::cubicTo: moved.cubicTo(a[0] + x, a[1] + y, a[2] + x, a[3] + y, a[4] + x, a[5] + y); break;
        // Only the oval's corner moves; a[2] and a[3] are its width and height, and the angles do
        // not depend on position.
        case Path::Verb::arcTo: moved.arcTo({a[0] + x, a[1] + y, a[2], a[3]}, a[4], a[5]); break;
        case Path::Verb::close: moved.close(); break;
      }
    }
    return moved;
  }
  void takeShift() {
    if (shift() == Offset{}) return;
    canvas_.translate(shift().dx, shift().dy);
    shifts_.back() = {};
  }

  Canvas& canvas_;
  std::vector<Offset> shifts_;  // one per open save, the last the current one
};

}  // namespace

Picture PictureRecorder::finish() {
  // Shared by all recorders and atomic, so ids stay distinct across threads. The first one is 1,
  // which leaves 0 for a picture never finished.
  static std::atomic<std::uint64_t> lastId{0};
  Picture finished = std::move(picture_);
  // A move leaves the plain child-layer flag standing, so the recorder is reset to start its next
  // recording clean.
  picture_ = Picture();
  finished.id_ = ++lastId;
  return finished;
}

void playPictureAt(const Picture& picture, Canvas& canvas, Offset at) {
  Player player(canvas, at);
  // The player is passed as an lvalue, so its offset stack carries over from one operation to the
  // next.
  for (const Picture::Op& op : picture.ops()) std::visit(player, op);
}

void Picture::playback(Canvas& canvas) const { playPictureAt(*this, canvas, {}); }

}  // namespace toolkit
