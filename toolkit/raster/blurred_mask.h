// A blurred shape's coverage, with the longest run of one coverage in each row marked: most of a
// blurred box's rows are one long run, composited as a single colour.
#pragma once

#include <vector>

#include "toolkit/raster/surface.h"

namespace toolkit::raster {

struct BlurredMask {
  struct Flat {
    int from = 0, to = 0;  // columns of the mask
    unsigned coverage = 0;
  };
  CoverageMask mask;
  std::vector<Flat> flats;  // one a row

  static BlurredMask of(const CoverageMask& mask);
  std::size_t bytes() const { return mask.values.size() + flats.size() * sizeof(Flat); }
};

}  // namespace toolkit::raster
