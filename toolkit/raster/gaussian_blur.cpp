#include "toolkit/raster/gaussian_blur.h"

#include <algorithm>
#include <cmath>

namespace toolkit::raster {
namespace {

// Each weight is the gaussian's integral over its pixel.
std::vector<float> kernelFor(double sigma) {
  const int reach = blurReach(sigma);
  std::vector<float> weights(std::size_t(2 * reach + 1));
  if (reach == 0) {
    weights[0] = 1;
    return weights;
  }
  const double scale = 1 / (sigma * std::sqrt(2.0));
  double sum = 0;
  for (int k = -reach; k <= reach; ++k) {
    const double w = 0.5 * (std::erf((k + 0.5) * scale) - std::erf((k - 0.5) * scale));
    weights[std::size_t(k + reach)] = float(w);
    sum += w;
  }
  for (float& w : weights) w = float(w / sum);
  return weights;
}

}  // namespace

int blurReach(double sigma) { return sigma <= 0 ? 0 : int(std::ceil(3 * sigma)); }

void gaussianBlur(CoverageMask& mask, double sigmaX, double sigmaY, std::vector<float>& scratch) {
  const int w = mask.bounds.width(), h = mask.bounds.height();
  if (w == 0 || h == 0) return;
  scratch.assign(std::size_t(w) * std::size_t(h) + std::size_t(w), 0.0f);
  float* sums = scratch.data() + std::size_t(w) * std::size_t(h);
  const std::vector<float> kx = kernelFor(sigmaX), ky = kernelFor(sigmaY);
  const int rx = int(kx.size() / 2), ry = int(ky.size() / 2);
  // Rows: each source pixel spreads into its neighbours (zeros, most of a shadow's margin, cost nothing).
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = mask.values.data() + std::size_t(y) * w;
    float* out = scratch.data() + std::size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      if (!in[x]) continue;
      const float v = in[x];
      const int from = std::max(0, x - rx), to = std::min(w - 1, x + rx);
      const float* k = kx.data() + (from - (x - rx));
      for (int t = from; t <= to; ++t) out[t] += v * *k++;
    }
  }
  // Columns, a row of sums at a time.
  for (int y = 0; y < h; ++y) {
    std::fill(sums, sums + w, 0.0f);
    const int from = std::max(0, y - ry), to = std::min(h - 1, y + ry);
    for (int s = from; s <= to; ++s) {
      const float k = ky[std::size_t(s - y + ry)];
      const float* row = scratch.data() + std::size_t(s) * w;
      for (int x = 0; x < w; ++x) sums[x] += row[x] * k;
    }
    std::uint8_t* out = mask.values.data() + std::size_t(y) * w;
    for (int x = 0; x < w; ++x) out[x] = std::uint8_t(std::clamp(sums[x] + 0.5f, 0.0f, 255.0f));
  }
}

}  // namespace toolkit::raster
