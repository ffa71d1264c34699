/*
 * Creates the Direct2D, DirectWrite and WIC factories on first use, each in a function-local
 * static whose initialiser runs once even when several threads arrive together. A failed creation
 * is stored as null and not tried again, so callers have to test the pointer.
 */
#include "toolkit/windows/graphics/graphics_factories.h"

#include <cstdio>

namespace toolkit::windows {

ID2D1Factory* D2DFactory() {
  static ID2D1Factory* const factory = [] {
    ID2D1Factory* created = nullptr;
    // Multi-threaded: snapshots and windows may draw from different threads.
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, __uuidof(ID2D1Factory), nullptr,
                                 reinterpret_cast<void**>(&created)))) {
      return static_cast<ID2D1Factory*>(nullptr);
    }
    return created;
  }();
  return factory;
}

IDWriteFactory* DWriteFactory() {
  static IDWriteFactory* const factory = [] {
    IUnknown* created = nullptr;
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), &created))) {
      return static_cast<IDWriteFactory*>(nullptr);
    }
    return static_cast<IDWriteFactory*>(created);
  }();
  return factory;
}

IWICImagingFactory* WicFactory() {
  // COM is set up per thread, but the factory is shared: this runs on each thread's first call,
  // the static below only on the very first one, and that one needs COM ready.
  thread_local const bool comReady = [] {
    // S_FALSE (already initialised) and RPC_E_CHANGED_MODE (another apartment kind) both leave
    // COM usable on this thread.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
  }();
  (void)comReady;
  static IWICImagingFactory* const factory = [] {
    IWICImagingFactory* created = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&created)))) {
      return static_cast<IWICImagingFactory*>(nullptr);
    }
    return created;
  }();
  return factory;
}

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string HResultText(HRESULT hr) {
  // Ten characters and the terminating zero fit: "0x" and eight hex digits, as long has 32 bits on
  // Windows.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

}  // namespace toolkit::windows
