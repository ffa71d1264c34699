/*
 * Finds the longest run of equal coverage in each row of a mask and stores the runs beside a copy
 * of the mask.
 */
#include "toolkit/raster/blurred_mask.h"

namespace toolkit::raster {

BlurredMask BlurredMask::of(const CoverageMask& mask) {
  BlurredMask out{mask, {}};
  const int width = mask.bounds.width();
  for (int y = mask.bounds.top; y < mask.bounds.bottom; ++y) {
    const std::uint8_t* row = mask.at(mask.bounds.left, y);
    Flat longest;
    for (int x = 0; x < width;) {
      int end = x + 1;
      while (end < width && row[end] == row[x]) ++end;
      // Only a longer run replaces it, so the leftmost of equal runs stays.
      if (end - x > longest.to - longest.from) longest = {x, end, row[x]};
      x = end;
    }
    out.flats.push_back(longest);
  }
  return out;
}

}  // namespace toolkit::raster
