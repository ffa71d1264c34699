#include "toolkit/rendering/picture.h"

#include "toolkit/rendering/picture_state_player.h"
#include "toolkit/rendering/render_box.h"

namespace toolkit {
namespace {

struct Player : PictureStatePlayer {
  using PictureStatePlayer::operator();
  void operator()(const Picture::DrawRect& op) const { canvas.drawRect(op.rect, op.paint); }
  void operator()(const Picture::DrawRRect& op) const { canvas.drawRRect(op.rrect, op.paint); }
  void operator()(const Picture::DrawCircle& op) const { canvas.drawCircle(op.center, op.radius, op.paint); }
  void operator()(const Picture::DrawLine& op) const { canvas.drawLine(op.from, op.to, op.paint); }
  void operator()(const Picture::DrawPath& op) const { canvas.drawPath(op.path, op.paint); }
  void operator()(const Picture::DrawShadow& op) const { canvas.drawShadow(op.rrect, op.shadow); }
  void operator()(const Picture::DrawImage& op) const { canvas.drawImage(op.image, op.destination, op.opacity); }
  void operator()(const Picture::DrawText& op) const { canvas.drawText(op.layout, op.topLeft); }
  void operator()(const Picture::ChildLayer& op) const { op.boundary->paint(canvas, op.offset); }
};

}  // namespace

void Picture::playback(Canvas& canvas) const {
  const Player player{{canvas}};
  for (const Op& op : ops_) std::visit(player, op);
}

}  // namespace toolkit
