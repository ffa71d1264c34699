// A mask blurred with a gaussian (separable, truncated at three sigmas, its weights summing to
// one so the blur keeps the mask's ink where the mask leaves room for it).
#pragma once

#include <vector>

#include "toolkit/raster/surface.h"

namespace toolkit::raster {

// How far the blur spreads ink, in pixels.
int blurReach(double sigma);

// Blurs `mask` in place; `scratch` holds the pass between the two directions.
void gaussianBlur(CoverageMask& mask, double sigmaX, double sigmaY, std::vector<float>& scratch);

}  // namespace toolkit::raster
