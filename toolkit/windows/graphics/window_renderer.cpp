#include "toolkit/windows/graphics/window_renderer.h"

#include <algorithm>
#include <exception>

namespace toolkit::windows {

WindowRenderer::WindowRenderer(HWND window) : window_(window) {
  wchar_t value[8] = {};
  if (GetEnvironmentVariableW(L"QUORVEL_SOFTWARE_RENDERING", value, 8) > 0 && value[0] == L'1') hardwareFailed_ = true;
}

WindowRenderer::~WindowRenderer() = default;

void WindowRenderer::forceSoftware() {
  hardwareFailed_ = true;
  if (target_ && !software_) discardTarget();
}

D2D1_SIZE_U WindowRenderer::pixelSize() const {
  if (width_ >= 0 && height_ >= 0) return D2D1::SizeU(UINT32(width_), UINT32(height_));
  RECT client{};
  GetClientRect(window_, &client);
  return D2D1::SizeU(UINT32(std::max<LONG>(0, client.right - client.left)),
                     UINT32(std::max<LONG>(0, client.bottom - client.top)));
}

void WindowRenderer::Resize(int widthPx, int heightPx) {
  width_ = std::max(0, widthPx);
  height_ = std::max(0, heightPx);
  if (target_ && FAILED(target_->Resize(D2D1::SizeU(UINT32(width_), UINT32(height_))))) discardTarget();
}

void WindowRenderer::discardTarget() {
  bitmaps_.clear();
  target_.Reset();
}

bool WindowRenderer::createTarget() {
  ID2D1Factory* factory = D2DFactory();
  if (!factory) {
    lastError_ = "Direct2D is not available";
    return false;
  }
  const auto hwndProperties = D2D1::HwndRenderTargetProperties(window_, pixelSize());
  HRESULT hr = E_FAIL;
  if (!hardwareFailed_) {
    hr = factory->CreateHwndRenderTarget(D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_HARDWARE),
                                         hwndProperties, &target_);
    software_ = false;
  }
  if (FAILED(hr)) {
    hardwareFailed_ = true;
    hr = factory->CreateHwndRenderTarget(D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_SOFTWARE),
                                         hwndProperties, &target_);
    software_ = true;
  }
  if (FAILED(hr)) {
    lastError_ = "No Direct2D target for the window: " + HResultText(hr);
    target_.Reset();
    return false;
  }
  ++targetsCreated_;
  return true;
}

bool WindowRenderer::Render(const std::function<void(Canvas&)>& paint, double dpiScale) {
  const FLOAT dpi = FLOAT(96.0 * (dpiScale > 0 ? dpiScale : 1.0));
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!target_ && !createTarget()) return false;
    target_->SetDpi(dpi, dpi);
    target_->BeginDraw();
    target_->SetTransform(D2D1::IdentityMatrix());
    target_->Clear(D2D1::ColorF(background_.red() / 255.f, background_.green() / 255.f, background_.blue() / 255.f,
                                1.f));
    std::exception_ptr failure;
    {
      D2DCanvas canvas(target_.Get(), nullptr, &bitmaps_);
      try {
        paint(canvas);
      } catch (...) {
        failure = std::current_exception();
      }
      canvas.finish();
    }
    const HRESULT hr = target_->EndDraw();
    if (failure) std::rethrow_exception(failure);
    if (SUCCEEDED(hr)) {
      lastError_.clear();
      return true;
    }
    lastError_ = "Drawing the frame failed: " + HResultText(hr);
    // A lost device needs a new target of the same kind; any other failure of a hardware target
    // sends the window to a software one.
    if (hr != HRESULT(D2DERR_RECREATE_TARGET) && !software_) hardwareFailed_ = true;
    discardTarget();
    if (hr != HRESULT(D2DERR_RECREATE_TARGET) && software_) return false;
  }
  return false;
}

}  // namespace toolkit::windows
