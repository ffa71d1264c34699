// A PNG reader of our own over zlib: the built-in image decoder. Non-interlaced images of every
// colour type and bit depth (16-bit samples keep their high byte), palettes with transparency,
// all five row filters. Anything malformed, truncated or too big decodes to null.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "toolkit/rendering/image.h"

namespace toolkit {

inline constexpr int kPngMaxSide = 16384;
inline constexpr std::int64_t kPngMaxPixels = 64'000'000;

bool looksLikePng(std::span<const uint8_t> bytes);

// Null for bytes that are not a PNG this reader takes. A positive targetHeight scales down
// (never up) to that height.
std::shared_ptr<const ImagePixels> decodePng(std::span<const uint8_t> bytes, int targetHeight = 0);

class PngDecoder final : public ImageDecoder {
 public:
  std::shared_ptr<const ImagePixels> decode(std::span<const uint8_t> bytes, int targetHeight = 0) const override {
    return decodePng(bytes, targetHeight);
  }
};

}  // namespace toolkit
