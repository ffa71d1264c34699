// Decoded images and the port that decodes them. The Windows embedding decodes with WIC (PNG,
// JPEG); the built-in decoder reads PNG, so headless tests see real sizes and pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace toolkit {

// Straight (not premultiplied) RGBA, 8 bits per channel, rows top-down without padding.
struct ImagePixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // Null when the bytes are not an image this decoder reads. A positive targetHeight scales the
  // image down (never up) to that height, keeping its aspect ratio.
  virtual std::shared_ptr<const ImagePixels> decode(std::span<const uint8_t> bytes, int targetHeight = 0) const = 0;

  static const ImageDecoder& current();
  static void setCurrent(const ImageDecoder* decoder);  // nullptr: the built-in decoder
};

// `image` scaled down to `targetHeight` rows (width in proportion, at least 1) by averaging the
// covered pixels, weighted by their alpha; a copy when it is not taller than that.
std::shared_ptr<const ImagePixels> scaleToHeight(const ImagePixels& image, int targetHeight);

}  // namespace toolkit
