/*
 * Remembers the current shaper and decoder before replacing them and puts the same two back on
 * destruction, so nested scopes must end in reverse order of creation.
 */
#include "toolkit/windows/graphics/graphics_scope.h"

#include "toolkit/windows/graphics/dwrite_text_shaper.h"
#include "toolkit/windows/graphics/wic_image_decoder.h"

namespace toolkit::windows {

GraphicsScope::GraphicsScope()
    : previousShaper_(&TextShaper::current()), previousDecoder_(&ImageDecoder::current()) {
  TextShaper::setCurrent(&DWriteTextShaper::shared());
  ImageDecoder::setCurrent(&WicImageDecoder::shared());
}

GraphicsScope::~GraphicsScope() {
  TextShaper::setCurrent(previousShaper_);
  ImageDecoder::setCurrent(previousDecoder_);
}

}  // namespace toolkit::windows
