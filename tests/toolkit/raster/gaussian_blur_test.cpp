// The blur against a plain two-dimensional convolution with the gaussian's integral over each pixel.
#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/raster/gaussian_blur.h"

namespace toolkit::raster {
namespace {

TEST(GaussianBlur, EqualsTheConvolutionWithAGaussian) {
  for (double sigma : {0.8, 3.0}) {
    // A box with a notch in one side: long runs of equal rows, and rows that differ.
    CoverageMask mask{{0, 0, 40, 60}, std::vector<std::uint8_t>(40 * 60, 0)};
    for (int y = 12; y < 48; ++y) {
      for (int x = 12; x < 28; ++x) *mask.at(x, y) = (y >= 30 && y < 33 && x < 15) ? 0 : 200;
    }
    const CoverageMask before = mask;
    std::vector<float> scratch;
    gaussianBlur(mask, sigma, sigma, scratch);
    const int reach = blurReach(sigma);
    auto weight = [&](int d) {
      if (std::abs(d) > reach) return 0.0;
      double sum = 0;
      for (int k = -reach; k <= reach; ++k) sum += std::erf((k + 0.5) / (sigma * std::sqrt(2.0))) - std::erf((k - 0.5) / (sigma * std::sqrt(2.0)));
      return (std::erf((d + 0.5) / (sigma * std::sqrt(2.0))) - std::erf((d - 0.5) / (sigma * std::sqrt(2.0)))) / sum;
    };
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 40; ++x) {
        double expected = 0;
        for (int sy = 0; sy < 60; ++sy) {
          for (int sx = 0; sx < 40; ++sx) expected += *before.at(sx, sy) * weight(x - sx) * weight(y - sy);
        }
        ASSERT_NEAR(*mask.at(x, y), expected, 0.51) << x << "," << y << " sigma " << sigma;
      }
    }
  }
}

}  // namespace
}  // namespace toolkit::raster
