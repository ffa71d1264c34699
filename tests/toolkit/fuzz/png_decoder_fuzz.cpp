// libFuzzer target: any bytes through the built-in PNG decoder, at full size and scaled down.
// Built with FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION, so chunk checksums do not stop mutations.
#include <cstddef>
#include <cstdint>
#include <span>

#include "toolkit/rendering/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  if (auto image = toolkit::decodePng(bytes)) {
    if (image->rgba.size() != std::size_t(image->width) * image->height * 4) __builtin_trap();
    toolkit::decodePng(bytes, 3);
  }
  return 0;
}
