// Decoded images converted once to premultiplied pixels, with halved copies for drawing them
// small, kept while their decoded pixels live.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "toolkit/raster/pixmap.h"
#include "toolkit/rendering/image.h"

namespace toolkit::raster {

class ImageStore {
 public:
  // The image premultiplied and halved `level` times (each level the average of two by two pixels
  // of the one before), or as far as it halves; null when the pixels are unusable.
  const Pixmap* level(const std::shared_ptr<const ImagePixels>& pixels, int level);
  // Conversions and halvings made so far.
  int conversions() const { return conversions_; }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::weak_ptr<const ImagePixels> pixels;
    std::vector<Pixmap> levels;
  };
  std::unordered_map<const ImagePixels*, Entry> entries_;
  int conversions_ = 0;
};

}  // namespace toolkit::raster
