// PNG and JPEG bytes decoded with WIC. Anything else, broken data and images larger than
// kMaxImageSide a side or kMaxImagePixels in all decode to null.
#pragma once

#include "toolkit/rendering/image.h"

namespace toolkit::windows {

inline constexpr int kMaxImageSide = 16384;
inline constexpr long long kMaxImagePixels = 64LL * 1024 * 1024;

class WicImageDecoder : public ImageDecoder {
 public:
  std::shared_ptr<const ImagePixels> decode(std::span<const uint8_t> bytes, int targetHeight = 0) const override;
  static const WicImageDecoder& shared();
};

}  // namespace toolkit::windows
