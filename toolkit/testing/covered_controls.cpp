/*
 * Finds the tap and long-press listeners beneath a box by hit testing a grid of points against
 * what was painted before it. It climbs from the box to the root, testing at each level the
 * visible siblings listed ahead of the child it came from.
 */
#include "toolkit/testing/covered_controls.h"

#include <algorithm>

#include "toolkit/rendering/render_basic.h"

namespace toolkit {

std::vector<Rect> tappablesBeneath(const RenderBox& over, double step) {
  const Rect area = over.globalRect();
  std::vector<const RenderBox*> found;
  for (const RenderBox* child = &over; const RenderBox* parent = child->parent(); child = parent) {
    for (const RenderBox* below : parent->children()) {
      if (below == child) break;
      if (!parent->isChildVisible(below)) continue;
      const Offset origin = below->localToGlobal();
      // Samples sit half a step in: a width of 10 with step 4 is probed at 2 and 6. The step must
      // be positive for the loops to end.
      for (double y = area.top + step / 2; y < area.bottom(); y += step) {
        for (double x = area.left + step / 2; x < area.right(); x += step) {
          HitTestResult hits;
          const_cast<RenderBox*>(below)->hitTest(hits, Offset{x, y} - origin);
          for (const HitTestEntry& hit : hits.path) {
            const auto* listener = dynamic_cast<const RenderPointerListener*>(hit.target);
            if (listener == nullptr || !(listener->gestures.hasTap() || listener->gestures.onLongPress)) continue;
            // Neighbouring samples often hit the same listener, so each is kept once.
            if (std::find(found.begin(), found.end(), listener) == found.end()) found.push_back(listener);
          }
        }
      }
    }
  }
  std::vector<Rect> rects;
  for (const RenderBox* box : found) rects.push_back(box->globalRect());
  return rects;
}

}  // namespace toolkit
