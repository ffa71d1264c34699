// The outline of a stroke as pieces that all wind the same way: a quadrilateral per segment, a
// wedge per join (miter up to ten half-widths, else bevel) and the caps. Filled together, where
// pieces overlap their coverage clamps at full instead of adding up or cancelling.
#pragma once

#include "toolkit/raster/outline.h"

namespace toolkit::raster {

// Adds the stroke of every contour of `path` to `into` (which keeps `path`'s tolerance).
void strokeOutline(const Outline& path, double width, StrokeCap cap, Outline& into);

// The stroke of a rounded rectangle (or circle) as the shape grown by half the width, less the
// shape shrunk by it: exact, no pieces to overlap.
void strokeRRect(const RRect& rrect, double width, Outline& into);

}  // namespace toolkit::raster
