#include "toolkit/windows/graphics/window_renderer.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace toolkit::windows {

namespace {

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

WindowRenderer::WindowRenderer(HWND window) : window_(window) {
  wchar_t value[8] = {};
  if (GetEnvironmentVariableW(L"QUORVEL_SOFTWARE_RENDERING", value, 8) > 0 && value[0] == L'1') hardwareFailed_ = true;
  if (RunningUnderWine()) hardwareFailed_ = true;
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
  if (software_) {
    discardTarget();  // the bitmap has the old size
  } else if (hwndTarget_ && FAILED(hwndTarget_->Resize(D2D1::SizeU(UINT32(width_), UINT32(height_))))) {
    discardTarget();
  }
}

bool WindowRenderer::PresentAgain() {
  if (!software_ || !softwareBitmap_ || !frameKept_) return false;
  return presentSoftwareFrame();
}

void WindowRenderer::discardTarget() {
  frameKept_ = false;
  bitmaps_.clear();
  offscreens_.clear();
  target_.Reset();
  hwndTarget_.Reset();
  softwareBitmap_.Reset();
}

bool WindowRenderer::createSoftwareTarget(D2D1_SIZE_U size) {
  IWICImagingFactory* wic = WicFactory();
  if (!wic) return false;
  const UINT width = std::max<UINT>(1, size.width), height = std::max<UINT>(1, size.height);
  if (FAILED(wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &softwareBitmap_))) {
    return false;
  }
  const auto properties = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_SOFTWARE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
  if (FAILED(D2DFactory()->CreateWicBitmapRenderTarget(softwareBitmap_.Get(), properties, &target_))) {
    softwareBitmap_.Reset();
    return false;
  }
  return true;
}

bool WindowRenderer::presentSoftwareFrame() {
  UINT width = 0, height = 0;
  if (FAILED(softwareBitmap_->GetSize(&width, &height))) return false;
  // The bitmap's own pixels when it lends them; else a copy in the buffer kept for it.
  ComPtr<IWICBitmapLock> lock;
  const WICRect whole{0, 0, INT(width), INT(height)};
  const BYTE* pixels = nullptr;
  UINT stride = width * 4;
  if (SUCCEEDED(softwareBitmap_->Lock(&whole, WICBitmapLockRead, &lock))) {
    UINT size = 0;
    BYTE* data = nullptr;
    if (SUCCEEDED(lock->GetDataPointer(&size, &data)) && SUCCEEDED(lock->GetStride(&stride)) && data &&
        stride == width * 4 && size >= size_t(stride) * height) {
      pixels = data;
    }
  }
  if (!pixels) {
    lock.Reset();
    stride = width * 4;
    if (frameBuffer_.size() != size_t(stride) * height) {
      frameBuffer_.assign(size_t(stride) * height, 0);
      ++frameBuffersCreated_;
    }
    if (FAILED(softwareBitmap_->CopyPixels(nullptr, stride, UINT(frameBuffer_.size()), frameBuffer_.data()))) {
      return false;
    }
    pixels = frameBuffer_.data();
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = LONG(width);
  info.bmiHeader.biHeight = -LONG(height);  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(window_);
  if (!dc) return false;
  const int copied = SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, pixels, &info, DIB_RGB_COLORS);
  ReleaseDC(window_, dc);
  return copied > 0;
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
                                         hwndProperties, &hwndTarget_);
    software_ = false;
    if (SUCCEEDED(hr)) target_ = hwndTarget_;
  }
  if (FAILED(hr)) {
    hardwareFailed_ = true;
    hwndTarget_.Reset();
    software_ = true;
    if (!createSoftwareTarget(pixelSize())) {
      lastError_ = "No Direct2D target for the window";
      discardTarget();
      return false;
    }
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
      D2DCanvas canvas(target_.Get(), nullptr, &bitmaps_, &offscreens_);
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
      frameKept_ = software_;
      if (software_ && !presentSoftwareFrame()) {
        lastError_ = "Copying the frame into the window failed";
        return false;
      }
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
