// Sources whose colour changes from pixel to pixel: gradients and images.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/raster/glyph_source.h"
#include "toolkit/rendering/painting.h"

namespace toolkit::raster {

class RowShader {
 public:
  virtual ~RowShader() = default;
  // The premultiplied colours of `count` pixels of row `y` from `x` on (sampled at their centres).
  virtual void shade(int y, int x, int count, std::uint32_t* out) const = 0;
};

// A linear or radial gradient of a paint over the drawn shape's `bounds` (logical pixels mapped
// to the device by `toDevice`); colours are interpolated premultiplied.
class GradientShader : public RowShader {
 public:
  // False when the paint has no gradient with colours.
  bool prepare(const Paint& paint, const Rect& bounds, const DeviceTransform& toDevice);
  void shade(int y, int x, int count, std::uint32_t* out) const override;

 private:
  static constexpr int kSteps = 256;
  void fillTable(const std::vector<Color>& colors, const std::vector<double>& stops);
  std::array<std::uint32_t, kSteps> table_{};
  bool radial_ = false;
  // Linear: t = (x - x0) * ux + (y - y0) * uy. Radial: t = |((x - x0) * ux, (y - y0) * uy)|.
  double x0_ = 0, y0_ = 0, ux_ = 0, uy_ = 0;
};

}  // namespace toolkit::raster
