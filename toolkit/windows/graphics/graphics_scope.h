// Makes the DirectWrite shaper and the WIC decoder the current ones while it lives, restoring
// the previous ones afterwards. For the application and tests.
#pragma once

#include "toolkit/rendering/image.h"
#include "toolkit/rendering/text.h"

namespace toolkit::windows {

class GraphicsScope {
 public:
  GraphicsScope();
  ~GraphicsScope();
  GraphicsScope(const GraphicsScope&) = delete;
  GraphicsScope& operator=(const GraphicsScope&) = delete;

 private:
  const TextShaper* previousShaper_;
  const ImageDecoder* previousDecoder_;
};

}  // namespace toolkit::windows
