// What a box standing over a page (a floating button) covers of the page's controls.
#pragma once

#include <vector>

#include "toolkit/rendering/geometry.h"

namespace toolkit {

class RenderBox;

// The boxes that take taps or long presses and lie, in what is painted before `over` (its
// earlier siblings and theirs, up to the root), beneath some point of `over`'s area, sampled
// every `step` pixels. Their global rectangles, one for each box.
std::vector<Rect> tappablesBeneath(const RenderBox& over, double step = 4);

}  // namespace toolkit
