#include "toolkit/raster/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
  auto in = [&](int y) { return mask.values.data() + std::size_t(y) * std::size_t(w); };
  auto across = [&](int y) { return scratch.data() + std::size_t(y) * std::size_t(w); };
  // Rows the same as the ones after them (a box's straight middle) are blurred once; where a
  // column's whole window lies in such rows, the row blurs to itself.
  auto runEnd = [&](int from) {
    int end = from + 1;
    while (end < h && std::memcmp(in(end), in(from), std::size_t(w)) == 0) ++end;
    return end;
  };
  for (int y = 0, start = 0, end = 0; y < h; ++y) {
    if (y >= end) end = runEnd(start = y);
    float* out = across(y);
    if (y > start) {
      std::copy_n(across(y - 1), w, out);
      continue;
    }
    // Each source pixel spreads into its neighbours (zeros, most of a shadow's margin, cost nothing).
    const std::uint8_t* row = in(y);
    for (int x = 0; x < w; ++x) {
      if (!row[x]) continue;
      const float v = row[x];
      const int from = std::max(0, x - rx), to = std::min(w - 1, x + rx);
      const float* k = kx.data() + (from - (x - rx));
      for (int t = from; t <= to; ++t) out[t] += v * *k++;
    }
  }
  for (int y = 0, start = 0, end = 0; y < h; ++y) {
    if (y >= end) end = runEnd(start = y);  // rows from y on are not written yet
    std::uint8_t* out = in(y);
    if (y - ry >= start && y + ry < end) {
      const float* row = across(y);
      for (int x = 0; x < w; ++x) out[x] = std::uint8_t(std::clamp(row[x] + 0.5f, 0.0f, 255.0f));
      continue;
    }
    std::fill(sums, sums + w, 0.0f);
    const int from = std::max(0, y - ry), to = std::min(h - 1, y + ry);
    for (int s = from; s <= to; ++s) {
      const float k = ky[std::size_t(s - y + ry)];
      const float* row = across(s);
      for (int x = 0; x < w; ++x) sums[x] += row[x] * k;
    }
    for (int x = 0; x < w; ++x) out[x] = std::uint8_t(std::clamp(sums[x] + 0.5f, 0.0f, 255.0f));
  }
}

}  // namespace toolkit::raster
