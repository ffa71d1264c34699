/*
 * Decodes PNG and JPEG bytes into RGBA pixels through WIC, scaled down to a target height on
 * request. The leading bytes select the decoder; the first frame then passes a size check, an
 * optional scaler and a format converter before its pixels are copied out. Other formats, WIC
 * errors, images over the limits and running out of memory give null.
 */
#include "toolkit/windows/graphics/wic_image_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "toolkit/windows/graphics/graphics_factories.h"

namespace toolkit::windows {

namespace {

// Lengths are tested before the bytes are read, so short or empty input gives null. The result
// points to a constant that needs no freeing.
const GUID* containerOf(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) return &GUID_ContainerFormatPng;
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return &GUID_ContainerFormatJpeg;
  return nullptr;
}

std::shared_ptr<const ImagePixels> decodeWith(IWICImagingFactory* wic, const GUID& container,
                                              std::span<const uint8_t> bytes, int targetHeight) {
  // The stream takes its length as a DWORD; a larger size would be cut off by the cast below.
  if (bytes.size() > 0xFFFFFFFFu) return nullptr;
  // The stream reads `bytes` in place, so the buffer has to stay valid until the pixels are copied
  // out.
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(wic->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), DWORD(bytes.size()))) ||
      FAILED(wic->CreateDecoder(container, nullptr, &decoder)) ||
      FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)) ||
      FAILED(decoder->GetFrame(0, &frame))) {
    return nullptr;
  }
  UINT width = 0, height = 0;
  // Checked before the pixel buffer is allocated, with the product taken as long long so that it
  // cannot wrap at 32 bits.
  if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 || width > UINT(kMaxImageSide) ||
      height > UINT(kMaxImageSide) || (long long)width * height > kMaxImagePixels) {
    return nullptr;
  }
  ComPtr<IWICBitmapSource> source = frame;
  UINT outWidth = width, outHeight = height;
  // Only ever shrinks. The width follows the proportions: 4000 × 3000 with a target height of 150
  // becomes 200 × 150, and a very narrow image keeps at least one column.
  if (targetHeight > 0 && UINT(targetHeight) < height) {
    outHeight = UINT(targetHeight);
    outWidth = std::max(1u, UINT(std::lround(double(width) * targetHeight / height)));
    ComPtr<IWICBitmapScaler> scaler;
    if (FAILED(wic->CreateBitmapScaler(&scaler)) ||
        FAILED(scaler->Initialize(source.Get(), outWidth, outHeight, WICBitmapInterpolationModeFant))) {
      return nullptr;
    }
    source = scaler;
  }
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(wic->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(source.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom))) {
    return nullptr;
  }
  auto pixels = std::make_shared<ImagePixels>();
  pixels->width = int(outWidth);
  pixels->height = int(outHeight);
  pixels->rgba.resize(std::size_t(outWidth) * outHeight * 4);
  if (FAILED(converter->CopyPixels(nullptr, outWidth * 4, UINT(pixels->rgba.size()), pixels->rgba.data()))) {
    return nullptr;
  }
  // WIC delivers B, G, R, A, so bytes 0 and 2 of each pixel trade places to give R, G, B, A.
  for (std::size_t i = 0; i < pixels->rgba.size(); i += 4) std::swap(pixels->rgba[i], pixels->rgba[i + 2]);
  return pixels;
}

}  // namespace

std::shared_ptr<const ImagePixels> WicImageDecoder::decode(std::span<const uint8_t> bytes, int targetHeight) const {
  const GUID* container = containerOf(bytes);
  if (!container) return nullptr;
  IWICImagingFactory* wic = WicFactory();
  if (!wic) return nullptr;
  try {
    return decodeWith(wic, *container, bytes, targetHeight);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const WicImageDecoder& WicImageDecoder::shared() {
  static const WicImageDecoder instance;
  return instance;
}

}  // namespace toolkit::windows
