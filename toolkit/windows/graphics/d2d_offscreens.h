// Offscreen targets that the canvas draws faded layers and rounded clips through where the
// system's Direct2D does not composite layers itself. Kept across frames: one per nesting depth,
// each of the root target's pixel size, since making one costs far more than drawing through it
// (Wine builds a drawing context of its own for each, and keeps memory for each). Beside them,
// one kept picture of a costly drawing that frames repeat.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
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

  // What a kept picture shows, as numbers (its drawing's parameters).
  using PictureKey = std::vector<double>;
  // The picture of `key`: drawn by `draw` into a target of `pixels` x `pixels` (at 96 DPI) when
  // it is not the one kept, then kept until another key is asked for. Null when no target can
  // be made: the caller draws directly.
  ID2D1Bitmap* keptPicture(ID2D1RenderTarget* root, const PictureKey& key, UINT32 pixels,
                           const std::function<void(ID2D1RenderTarget*)>& draw);
  // Pictures drawn so far.
  int picturesDrawn() const { return picturesDrawn_; }

 private:
  // Forgets what was made for another root or size.
  void follow(ID2D1RenderTarget* root);

  ID2D1RenderTarget* root_ = nullptr;
  D2D1_SIZE_U size_{};
  std::vector<ComPtr<ID2D1BitmapRenderTarget>> targets_;
  int created_ = 0;
  std::optional<PictureKey> pictured_;
  ComPtr<ID2D1BitmapRenderTarget> picture_;
  UINT32 picturePixels_ = 0;
  int picturesDrawn_ = 0;
};

}  // namespace toolkit::windows
