/*
 * Lets boxes deep in a subtree draw beneath that subtree's own painting. On paint, the backdrop
 * gathers the visible sources below it, runs each one's painter at that source's position, then
 * paints its children over the result. A source whose painter changes marks the nearest backdrop
 * above it.
 */
#include "toolkit/rendering/render_backdrop.h"

namespace toolkit {

namespace {

// The sources under `box` that no nearer backdrop takes, in paint order.
void collectSources(const RenderBox& box, std::vector<const RenderBackdropSource*>& found) {
  for (const RenderBox* child : box.children()) {
    // The whole subtree of a nearer backdrop is skipped, since that backdrop paints those sources
    // itself.
    if (!box.isChildVisible(child) || dynamic_cast<const RenderBackdrop*>(child) != nullptr) continue;
    if (const auto* source = dynamic_cast<const RenderBackdropSource*>(child)) found.push_back(source);
    collectSources(*child, found);
  }
}

}  // namespace

void RenderBackdropSource::markBackdropNeedsPaint() {
  for (RenderBox* box = parent(); box != nullptr; box = box->parent()) {
    if (dynamic_cast<RenderBackdrop*>(box) != nullptr) {
      box->markNeedsPaint();
      return;
    }
  }
}

void RenderBackdrop::paint(Canvas& canvas, Offset offset) {
  std::vector<const RenderBackdropSource*> sources;
  collectSources(*this, sources);
  const Offset origin = localToGlobal();
  for (const RenderBackdropSource* source : sources) {
    if (!source->painter || !source->hasSize()) continue;
    // The difference of two global positions is the source's place within the backdrop, whatever
    // offset the caller paints at.
    const Offset at = offset + (source->localToGlobal() - origin);
    canvas.save();
    canvas.translate(at.dx, at.dy);
    source->painter(canvas, source->size());
    canvas.restore();
  }
  paintChildren(canvas, offset);
}

}  // namespace toolkit
