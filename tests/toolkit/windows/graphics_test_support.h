// Helpers for the drawing tests: images encoded with WIC, PNG files read back, pixel checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/rendering/image.h"
#include "toolkit/rendering/painting.h"
#include "toolkit/windows/graphics/graphics_factories.h"
#include "toolkit/windows/graphics/wic_image_decoder.h"

namespace toolkit::windows::testing {

// `width`×`height` straight BGRA pixels from `colorAt` encoded in `container` (PNG, JPEG).
inline std::vector<uint8_t> EncodeImage(const GUID& container, int width, int height,
                                        const std::function<Color(int x, int y)>& colorAt) {
  // Each failed step below returns an empty vector, so a caller has to read an empty result as "no
  // image".
  IWICImagingFactory* wic = WicFactory();
  if (!wic) return {};
  std::vector<uint8_t> bgra(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Color c = colorAt(x, y);
      // Rows are packed without padding, which is why the stride given to WIC is width * 4. With
      // width 3, pixel (1, 1) starts at byte (1 * 3 + 1) * 4 = 16.
      uint8_t* p = &bgra[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(c.blue()), p[1] = uint8_t(c.green()), p[2] = uint8_t(c.red()), p[3] = uint8_t(c.alpha());
    }
  }
  const bool jpeg = IsEqualGUID(container, GUID_ContainerFormatJpeg);
  ComPtr<IWICBitmap> bitmap;
  ComPtr<IStream> memory;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  // JPEG keeps no alpha, so its pixels go through a converter to 24-bit BGR first; PNG takes the
  // 32-bit bitmap as it is.
  WICPixelFormatGUID format = jpeg ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat32bppBGRA;
  ComPtr<IWICBitmapSource> source;
  if (FAILED(wic->CreateBitmapFromMemory(UINT(width), UINT(height), GUID_WICPixelFormat32bppBGRA, UINT(width) * 4,
                                         UINT(bgra.size()), bgra.data(), &bitmap))) {
    return {};
  }
  source = bitmap;
  if (jpeg) {
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(wic->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(bitmap.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom))) {
      return {};
    }
    source = converter;
  }
  // The order is WIC's: the encoder needs its stream before it makes a frame, the frame is
  // initialized before its size and format are set, and the frame is committed before the encoder.
  // The || chain stops at the first step that fails, so no later step runs on a null or half-made
  // object.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &memory)) ||
      FAILED(wic->CreateEncoder(container, nullptr, &encoder)) ||
      FAILED(encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(&frame, nullptr)) || FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->SetSize(UINT(width), UINT(height))) || FAILED(frame->SetPixelFormat(&format)) ||
      FAILED(frame->WriteSource(source.Get(), nullptr)) || FAILED(frame->Commit()) || FAILED(encoder->Commit())) {
    return {};
  }
  STATSTG stat{};
  if (FAILED(memory->Stat(&stat, STATFLAG_NONAME))) return {};
  std::vector<uint8_t> bytes(size_t(stat.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  ULONG read = 0;
  // Encoding leaves the stream's position past what was written, so it is rewound before reading.
  // A short read counts as a failure too.
  if (FAILED(memory->Seek(zero, STREAM_SEEK_SET, nullptr)) ||
      FAILED(memory->Read(bytes.data(), ULONG(bytes.size()), &read)) || read != bytes.size()) {
    return {};
  }
  return bytes;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
  }
  return bytes;
}

// A missing file is not told apart here: it reaches the decoder as zero bytes.
inline std::shared_ptr<const ImagePixels> ReadPng(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return WicImageDecoder().decode(bytes);
}

// There is no bounds check, so x and y must lie inside the image. Decoded pixels are stored red,
// green, blue, alpha, while fromARGB takes alpha first, hence p[3] in front.
inline Color PixelAt(const ImagePixels& image, int x, int y) {
  const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
  return Color::fromARGB(p[3], p[0], p[1], p[2]);
}

// The largest difference in a single channel, alpha included, not a sum: 0xFF102030 and 0xFF14203A
// differ by 4 in red and 10 in blue, so the distance is 10.
inline int ColorDistance(Color a, Color b) {
  return std::max({std::abs(a.alpha() - b.alpha()), std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue())});
}

inline std::string Hex(Color c) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", unsigned(c.argb));
  return text;
}

// Pixels of the region (in image pixels) that differ from `background` by more than `tolerance`.
inline int PixelsUnlike(const ImagePixels& image, int left, int top, int right, int bottom, Color background,
                        int tolerance = 48) {
  // Right and bottom are exclusive, and the region is clipped to the image, so PixelAt stays in
  // range. A left of -5 with a right of 3 looks at columns 0 to 2, and a region wholly outside
  // counts 0.
  int count = 0;
  for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y) {
    for (int x = std::max(0, left); x < std::min(right, image.width); ++x) {
      if (ColorDistance(PixelAt(image, x, y), background) > tolerance) ++count;
    }
  }
  return count;
}

// A folder under the working directory (the build tree) for the test's files, left there to
// be looked at.
inline std::filesystem::path OutputFolder(const std::string& name) {
  std::filesystem::path folder = std::filesystem::current_path() / "graphics-output" / name;
  // The error code overload keeps a failure from throwing; a folder that could not be made shows
  // up later, when a file is written into it.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace toolkit::windows::testing
