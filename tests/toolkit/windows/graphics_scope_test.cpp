/*
 * Checks that a GraphicsScope makes the DirectWrite shaper and the WIC decoder the current ones
 * while it lives, and that the ones it displaced are current again after its destruction.
 */
#include "toolkit/windows/graphics/graphics_scope.h"

#include <gtest/gtest.h>

#include "graphics_test_support.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"
#include "toolkit/windows/graphics/wic_image_decoder.h"

namespace toolkit::windows {
namespace {

TEST(GraphicsScopeTest, InstallsDirectWriteAndWicForItsLifetime) {
  const TextShaper* shaperBefore = &TextShaper::current();
  const ImageDecoder* decoderBefore = &ImageDecoder::current();
  const auto png = testing::EncodeImage(GUID_ContainerFormatPng, 3, 2, [](int, int) { return Color(0xFF102030); });
  {
    // The inner block bounds the scope's life: its closing brace runs the destructor, so the two
    // checks after it see the restored state.
    GraphicsScope scope;
    EXPECT_EQ(&TextShaper::current(), &DWriteTextShaper::shared());
    EXPECT_EQ(&ImageDecoder::current(), &WicImageDecoder::shared());
    auto image = ImageDecoder::current().decode(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3);
    TextStyle style;
    EXPECT_EQ(TextShaper::current().measure("Привет", style), DWriteTextShaper::shared().measure("Привет", style));
  }
  EXPECT_EQ(&TextShaper::current(), shaperBefore);
  EXPECT_EQ(&ImageDecoder::current(), decoderBefore);
}

}  // namespace
}  // namespace toolkit::windows
