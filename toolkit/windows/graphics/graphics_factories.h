// Process-wide Direct2D, DirectWrite and WIC factories, and small helpers shared by the drawing
// classes. The factories live as long as the process; null when the system has none.
#pragma once

#include <d2d1.h>
#include <dwrite.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <string>
#include <string_view>

namespace toolkit::windows {

template <class T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

ID2D1Factory* D2DFactory();
IDWriteFactory* DWriteFactory();
// Initialises COM on the calling thread first (WIC objects are created through COM).
IWICImagingFactory* WicFactory();

// Wine's Direct2D draws through wined3d, and text with DirectWrite's coverage as it is.
bool RunningUnderWine();

// "0x8899000C" style text for error messages.
std::string HResultText(HRESULT hr);

}  // namespace toolkit::windows
