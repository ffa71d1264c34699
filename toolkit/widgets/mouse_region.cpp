/*
 * Adds a hover region to hit results and takes it out of the binding on destruction, if a binding
 * still exists.
 */
#include "toolkit/widgets/mouse_region.h"

#include "toolkit/widgets/binding.h"

namespace toolkit {

RenderMouseRegion::~RenderMouseRegion() {
  if (auto* b = WidgetsBinding::maybeInstance()) b->forgetMouseRegion(this);
}

bool RenderMouseRegion::hitTest(HitTestResult& result, Offset position) {
  if (!size().contains(position)) return false;
  bool hitChild = hitTestChildren(result, position);
  result.add(this, position);
  // A region that is not opaque is still recorded above; only the returned answer differs.
  return hitChild || callbacks.opaque;
}

}  // namespace toolkit
