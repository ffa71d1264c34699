#include "toolkit/rendering/picture.h"

#include "toolkit/rendering/render_box.h"

namespace toolkit {
namespace {

struct Player {
  Canvas& canvas;
  void operator()(const Picture::Save&) const { canvas.save(); }
  void operator()(const Picture::Restore&) const { canvas.restore(); }
  void operator()(const Picture::SaveLayer& op) const { canvas.saveLayer(op.opacity); }
  void operator()(const Picture::Translate& op) const { canvas.translate(op.dx, op.dy); }
  void operator()(const Picture::Scale& op) const { canvas.scale(op.sx, op.sy); }
  void operator()(const Picture::ClipRect& op) const { canvas.clipRect(op.rect); }
  void operator()(const Picture::ClipRRect& op) const { canvas.clipRRect(op.rrect); }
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
  const Player player{canvas};
  for (const Op& op : ops_) std::visit(player, op);
}

}  // namespace toolkit
