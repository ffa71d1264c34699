#pragma once

#include "toolkit/rendering/painting.h"

namespace toolkit {

// Whether `inner` lies wholly inside `outer` with `margin` to spare on every side, so that a
// drawing of `inner` is hidden under an opaque fill of `outer` even along its soft edge. Both
// shapes as drawn: rounded by uniform radii that fit them. Not sure (other radii): false.
bool rrectWithin(const RRect& inner, const RRect& outer, double margin);

// Whether `inner` lies inside `outer` (its radii as drawn: fitted to it, any per corner) with
// `edgeMargins` to spare from each straight edge and `cornerMargin` from each rounded corner, so
// that a clip to `outer` leaves every pixel of a drawing within `inner` as it is.
bool rectWithinRounded(const Rect& inner, const RRect& outer, const EdgeInsets& edgeMargins, double cornerMargin);

}  // namespace toolkit
