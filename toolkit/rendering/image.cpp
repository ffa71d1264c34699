#include "toolkit/rendering/image.h"

namespace toolkit {

namespace {

// Stands in until the built-in PNG decoder is there: decodes nothing.
class NoImageDecoder final : public ImageDecoder {
 public:
  std::shared_ptr<const ImagePixels> decode(std::span<const uint8_t>, int) const override { return nullptr; }
};

const ImageDecoder* g_current = nullptr;

}  // namespace

const ImageDecoder& ImageDecoder::current() {
  static const NoImageDecoder builtIn;
  return g_current ? *g_current : builtIn;
}

void ImageDecoder::setCurrent(const ImageDecoder* decoder) { g_current = decoder; }

}  // namespace toolkit
