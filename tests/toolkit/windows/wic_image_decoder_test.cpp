/*
 * Checks the WIC decoder on images that the tests encode themselves, so the right pixels are
 * known. PNG keeps them exactly and JPEG only nearly, which is why one is compared for equality
 * and the other by colour distance. Each decode uses a fresh WicImageDecoder and gives either
 * straight RGBA rows or null, with an optional target height for scaling down.
 */
#include "toolkit/windows/graphics/wic_image_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics_test_support.h"

namespace toolkit::windows {
namespace {

using testing::EncodeImage;
using testing::PixelAt;
using testing::ColorDistance;
using testing::Hex;

const Color kRed(0xFFFF0000), kHalfBlue(0x800000FF), kGreen(0xFF00C000);

// 40×20: the left half red, the right half half-transparent blue, a green pixel at (1, 1).
Color Pattern(int x, int y) {
  // The single green pixel fixes the orientation: in an image flipped top to bottom it would be at
  // (1, 18), and the check at (1, 1) would fail.
  if (x == 1 && y == 1) return kGreen;
  return x < 20 ? kRed : kHalfBlue;
}

std::vector<uint8_t> PatternPng() { return EncodeImage(GUID_ContainerFormatPng, 40, 20, Pattern); }
// Both halves are opaque, as JPEG has no alpha.
std::vector<uint8_t> PatternJpeg() {
  return EncodeImage(GUID_ContainerFormatJpeg, 64, 32, [](int x, int) { return x < 32 ? kRed : Color(0xFF0000FF); });
}

TEST(WicImageDecoderTest, PngDecodesToStraightRgbaTopDown) {
  const auto bytes = PatternPng();
  ASSERT_FALSE(bytes.empty());
  auto image = WicImageDecoder().decode(bytes);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 40);
  ASSERT_EQ(image->height, 20);
  // 3200 bytes: the rows follow each other without padding.
  ASSERT_EQ(image->rgba.size(), 40u * 20u * 4u);
  EXPECT_EQ(Hex(PixelAt(*image, 1, 1)), Hex(kGreen));
  EXPECT_EQ(Hex(PixelAt(*image, 5, 10)), Hex(kRed));
  // Premultiplied output would have blue at about 0x80 instead of 0xFF.
  EXPECT_EQ(Hex(PixelAt(*image, 30, 10)), Hex(kHalfBlue));  // not premultiplied
}

TEST(WicImageDecoderTest, JpegDecodesWithItsColoursNearlyKept) {
  const auto bytes = PatternJpeg();
  ASSERT_FALSE(bytes.empty());
  auto image = WicImageDecoder().decode(bytes);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 64);
  EXPECT_EQ(image->height, 32);
  // The samples lie well inside each half, away from the colour edge, where JPEG blurs most.
  EXPECT_LE(ColorDistance(PixelAt(*image, 8, 16), kRed), 40) << Hex(PixelAt(*image, 8, 16));
  EXPECT_LE(ColorDistance(PixelAt(*image, 56, 16), Color(0xFF0000FF)), 40) << Hex(PixelAt(*image, 56, 16));
}

TEST(WicImageDecoderTest, TargetHeightScalesDownKeepingTheAspectButNeverUp) {
  struct Case {
    const char* name;
    bool jpeg;
    int targetHeight;
    int width, height;
  };
  // The width follows the height: 64×32 at height 7 gives 64 * 7 / 32 = 14. A target of 0 means no
  // scaling, and one above the image's own height leaves the size alone.
  const Case cases[] = {
      {"png halved", false, 10, 20, 10},     {"png to one row", false, 1, 2, 1},
      {"png not enlarged", false, 40, 40, 20}, {"png unscaled", false, 0, 40, 20},
      {"jpeg halved", true, 16, 32, 16},      {"jpeg odd", true, 7, 14, 7},
  };
  const auto png = PatternPng(), jpeg = PatternJpeg();
  for (const Case& c : cases) {
    auto image = WicImageDecoder().decode(c.jpeg ? jpeg : png, c.targetHeight);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->width, c.width) << c.name;
    EXPECT_EQ(image->height, c.height) << c.name;
    EXPECT_EQ(image->rgba.size(), size_t(c.width) * c.height * 4) << c.name;
  }
  auto halved = WicImageDecoder().decode(png, 10);
  ASSERT_TRUE(halved);
  // (4, 5) comes from around (8, 10) in the original, inside the red half and away from the green
  // pixel.
  EXPECT_LE(ColorDistance(PixelAt(*halved, 4, 5), kRed), 8);
}

// A PNG signature and header chunk claiming `width`×`height`, with nothing after it.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height) {
  // The signature, then the header chunk's length of 13 and its type.
  std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  auto put = [&bytes](uint32_t v) {
    // PNG numbers are big-endian, so the highest byte goes first.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(v >> shift));
  };
  put(width);
  put(height);
  bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
  uint32_t crc = 0xFFFFFFFFu;
  // The checksum covers the chunk's type and data, not the signature or the length, hence the
  // start at 12. With a correct checksum the header is well formed, and its claimed size is what
  // matters.
  for (size_t i = 12; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put(crc ^ 0xFFFFFFFFu);
  return bytes;
}

TEST(WicImageDecoderTest, BytesThatAreNoUsableImageGiveNull) {
  const auto png = PatternPng(), jpeg = PatternJpeg();
  const std::string text = "<html>not an image</html>";
  std::vector<uint8_t> garbage(4096);
  // A fixed formula, so the noise is the same on each run.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 2654435761u >> 13);
  std::vector<uint8_t> pngThenGarbage(png.begin(), png.begin() + 8);
  pngThenGarbage.insert(pngThenGarbage.end(), garbage.begin(), garbage.end());
  std::vector<uint8_t> jpegThenGarbage = {0xFF, 0xD8, 0xFF};
  jpegThenGarbage.insert(jpegThenGarbage.end(), garbage.begin(), garbage.end());
  // The cases go from bytes of no known format, through a right beginning with a broken rest, to
  // sound headers with sizes that are refused. 12000×12000 would need 576 million bytes, and for
  // the last one width * height * 4 exceeds a signed 64-bit number.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", std::vector<uint8_t>(text.begin(), text.end())},
      {"noise", garbage},
      {"png signature then noise", pngThenGarbage},
      {"jpeg marker then noise", jpegThenGarbage},
      {"png cut short", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
      {"jpeg cut to its header", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20)},
      {"png too wide", PngHeader(uint32_t(kMaxImageSide) + 1, 4)},
      {"png too many pixels", PngHeader(12000, 12000)},
      {"png of absurd size", PngHeader(0x7FFFFFFFu, 0x7FFFFFFFu)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WicImageDecoder().decode(c.bytes, 0), nullptr) << c.name;
    // A small target height must not let an oversized image through, although its result would be
    // small.
    EXPECT_EQ(WicImageDecoder().decode(c.bytes, 16), nullptr) << c.name;
  }
}

}  // namespace
}  // namespace toolkit::windows
