// An image's pixels stretched over a destination, sampled bilinearly at pixel centres.
#pragma once

#include "toolkit/raster/pixmap.h"
#include "toolkit/raster/row_shader.h"

namespace toolkit::raster {

class ImageShader : public RowShader {
 public:
  // `destination` in device pixels; `opacity` 0-255.
  ImageShader(const Pixmap& image, const Rect& destination, unsigned opacity);
  void shade(int y, int x, int count, std::uint32_t* out) const override;

 private:
  const Pixmap& image_;
  Rect destination_;
  double stepX_, stepY_;
  unsigned opacity_;
};

}  // namespace toolkit::raster
