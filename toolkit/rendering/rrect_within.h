#pragma once

#include "toolkit/rendering/painting.h"

namespace toolkit {

// Whether `inner` lies wholly inside `outer` with `margin` to spare on every side, so that a
// drawing of `inner` is hidden under an opaque fill of `outer` even along its soft edge. Both
// shapes as drawn: rounded by uniform radii that fit them. Not sure (other radii): false.
bool rrectWithin(const RRect& inner, const RRect& outer, double margin);

}  // namespace toolkit
