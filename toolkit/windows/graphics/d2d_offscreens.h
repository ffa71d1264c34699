// Offscreen targets that the canvas draws faded layers and rounded clips through where the
// system's Direct2D does not composite layers itself. Kept across frames: one per nesting depth,
// each of the root target's pixel size, since making one costs far more than drawing through it
// (Wine builds a drawing context of its own for each, and keeps memory for each).
#pragma once

#include <cstddef>
#include <vector>

#include "toolkit/windows/graphics/graphics_factories.h"

namespace toolkit::windows {

class D2DOffscreens {
 public:
  // The offscreen for `depth` (0: the outermost), compatible with `root`, of its pixel size and at
  // 96 DPI (its pixels are its DIPs); made on first use and again when the root or its size
  // changes. Its content is what was last drawn into it. Null when none can be made.
  ID2D1BitmapRenderTarget* at(ID2D1RenderTarget* root, std::size_t depth);
  void clear();
  // Offscreens made so far.
  int created() const { return created_; }

 private:
  ID2D1RenderTarget* root_ = nullptr;
  D2D1_SIZE_U size_{};
  std::vector<ComPtr<ID2D1BitmapRenderTarget>> targets_;
  int created_ = 0;
};

}  // namespace toolkit::windows
