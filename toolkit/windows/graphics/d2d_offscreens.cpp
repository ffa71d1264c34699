/*
 * Hands out bitmap targets made from a root render target and reuses them while that root and its
 * pixel size stay the same. Both at() and keptPicture() call follow() first, which drops
 * everything on a change, so what they return belongs to the current root. The pointers are owned
 * here and stay good only until the next clear, change of root or replacement of the picture.
 */
#include "toolkit/windows/graphics/d2d_offscreens.h"

#include <algorithm>

namespace toolkit::windows {

namespace {

ComPtr<ID2D1BitmapRenderTarget> MakeTarget(ID2D1RenderTarget* root, UINT32 width, UINT32 height) {
  ComPtr<ID2D1BitmapRenderTarget> target;
  // A root without area, 0 x 0 pixels, still gets a 1 x 1 target.
  width = std::max<UINT32>(1, width), height = std::max<UINT32>(1, height);
  // The same numbers as DIPs and as pixels make one DIP one pixel, whatever the root's DPI.
  if (FAILED(root->CreateCompatibleRenderTarget(D2D1::SizeF(FLOAT(width), FLOAT(height)), D2D1::SizeU(width, height),
                                                D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                                                D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &target))) {
    return nullptr;
  }
  return target;
}

}  // namespace

void D2DOffscreens::follow(ID2D1RenderTarget* root) {
  const D2D1_SIZE_U size = root->GetPixelSize();
  if (root != root_ || size.width != size_.width || size.height != size_.height) {
    clear();
    root_ = root;
    size_ = size;
  }
}

ID2D1BitmapRenderTarget* D2DOffscreens::at(ID2D1RenderTarget* root, std::size_t depth) {
  if (!root) return nullptr;
  follow(root);
  // A deeper request fills the skipped depths with null slots, each made when first asked for.
  if (targets_.size() <= depth) targets_.resize(depth + 1);
  ComPtr<ID2D1BitmapRenderTarget>& target = targets_[depth];
  if (target) return target.Get();
  target = MakeTarget(root, size_.width, size_.height);
  if (!target) return nullptr;
  ++created_;
  return target.Get();
}

ID2D1Bitmap* D2DOffscreens::keptPicture(ID2D1RenderTarget* root, const PictureKey& key, UINT32 pixels,
                                        const std::function<void(ID2D1RenderTarget*)>& draw) {
  if (!root) return nullptr;
  follow(root);
  if (pictured_ != key) {
    // Forgotten before drawing, so a failure below cannot leave the old key naming a missing or
    // half-drawn picture.
    pictured_.reset();
    // A larger target is reused: after a picture of 64 pixels, one of 40 is drawn into the same
    // target, and the bitmap returned is still 64 wide.
    if (!picture_ || picturePixels_ < pixels) {
      picture_ = MakeTarget(root, pixels, pixels);
      picturePixels_ = picture_ ? pixels : 0;
      if (!picture_) return nullptr;
    }
    picture_->BeginDraw();
    picture_->SetTransform(D2D1::Matrix3x2F::Identity());
    picture_->Clear(D2D1::ColorF(0, 0, 0, 0));
    // Runs between BeginDraw and EndDraw, so `draw` must call neither.
    draw(picture_.Get());
    if (FAILED(picture_->EndDraw())) {
      picture_.Reset();
      picturePixels_ = 0;
      return nullptr;
    }
    pictured_ = key;
    ++picturesDrawn_;
  }
  ComPtr<ID2D1Bitmap> bitmap;
  if (FAILED(picture_->GetBitmap(&bitmap))) return nullptr;
  return bitmap.Get();  // held by the picture's target
}

void D2DOffscreens::clear() {
  targets_.clear();
  root_ = nullptr;
  size_ = {};
  pictured_.reset();
  picture_.Reset();
  picturePixels_ = 0;
}

}  // namespace toolkit::windows
