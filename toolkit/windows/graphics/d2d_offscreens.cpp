#include "toolkit/windows/graphics/d2d_offscreens.h"

#include <algorithm>

namespace toolkit::windows {

ID2D1BitmapRenderTarget* D2DOffscreens::at(ID2D1RenderTarget* root, std::size_t depth) {
  if (!root) return nullptr;
  const D2D1_SIZE_U size = root->GetPixelSize();
  if (root != root_ || size.width != size_.width || size.height != size_.height) {
    clear();
    root_ = root;
    size_ = size;
  }
  if (targets_.size() <= depth) targets_.resize(depth + 1);
  ComPtr<ID2D1BitmapRenderTarget>& target = targets_[depth];
  if (target) return target.Get();
  const UINT32 width = std::max<UINT32>(1, size.width), height = std::max<UINT32>(1, size.height);
  if (FAILED(root->CreateCompatibleRenderTarget(D2D1::SizeF(FLOAT(width), FLOAT(height)), D2D1::SizeU(width, height),
                                                D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                                                D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &target))) {
    target.Reset();
    return nullptr;
  }
  ++created_;
  return target.Get();
}

void D2DOffscreens::clear() {
  targets_.clear();
  root_ = nullptr;
  size_ = {};
}

}  // namespace toolkit::windows
