// The blur against a plain two-dimensional convolution with the gaussian's integral over each pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
    std::vector<double> weights(std::size_t(2 * reach + 1));
    double total = 0;
    for (int k = -reach; k <= reach; ++k) {
      const double w = std::erf((k + 0.5) / (sigma * std::sqrt(2.0))) - std::erf((k - 0.5) / (sigma * std::sqrt(2.0)));
      weights[std::size_t(k + reach)] = w;
      total += w;
    }
    auto weight = [&](int d) { return std::abs(d) > reach ? 0.0 : weights[std::size_t(d + reach)] / total; };
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 40; ++x) {
        double expected = 0;
        for (int sy = std::max(0, y - reach); sy <= std::min(59, y + reach); ++sy) {
          for (int sx = std::max(0, x - reach); sx <= std::min(39, x + reach); ++sx) {
            expected += *before.at(sx, sy) * weight(x - sx) * weight(y - sy);
          }
        }
        ASSERT_NEAR(*mask.at(x, y), expected, 0.51) << x << "," << y << " sigma " << sigma;
      }
    }
  }
}

}  // namespace
}  // namespace toolkit::raster
