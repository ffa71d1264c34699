// Decoded images converted once to premultiplied pixels, with halved copies for drawing them
// small, kept while their decoded pixels live.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "toolkit/rendering/image.h"

namespace toolkit::raster {

struct PremultipliedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

class ImageStore {
 public:
  // The image premultiplied and halved `level` times (each level the average of two by two pixels
  // of the one before), or as far as it halves; null when the pixels are unusable.
  const PremultipliedImage* level(const std::shared_ptr<const ImagePixels>& pixels, int level);
  // Conversions and halvings made so far.
  int conversions() const { return conversions_; }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::weak_ptr<const ImagePixels> pixels;
    std::vector<PremultipliedImage> levels;
  };
  std::unordered_map<const ImagePixels*, Entry> entries_;
  int conversions_ = 0;
};

}  // namespace toolkit::raster
