// Centred and right-aligned text in a box wider than itself, with DirectWrite's glyphs, through
// the rasterizer and through Direct2D: every glyph where alignment put it.
#include <gtest/gtest.h>

#include <string>

#include "graphics_test_support.h"
#include "toolkit/windows/graphics/d2d_canvas.h"
#include "toolkit/windows/graphics/snapshot.h"

namespace toolkit::windows {
namespace {

using testing::ColorDistance;
using testing::PixelAt;

constexpr Size kPicture{560, 40};

TextStyle Ink() {
  TextStyle style;
  style.fontSize = 20;
  style.color = Color(0xFF101060);
  return style;
}

// The width of `text` as one laid-out line.
double WidthOf(const std::string& text) {
  return layoutText(DWriteTextShaper::shared(), text, Ink(), kPicture.width).lines.front().width;
}

// Where alignment puts a line of `text` in a box three times its width (as a paragraph works it out).
double AlignedLeft(const std::string& text, TextAlign align) {
  const double box = 3 * WidthOf(text);
  return align == TextAlign::center ? (box - WidthOf(text)) / 2 : box - WidthOf(text);
}

// Pixels of two pictures of one size that differ by more than antialiasing's rounding.
int PixelsApart(const ImagePixels& a, const ImagePixels& b) {
  int apart = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) apart += ColorDistance(PixelAt(a, x, y), PixelAt(b, x, y)) > 8;
  }
  return apart;
}

// Pixels that are not the white paper: the text's ink.
int InkedPixels(const ImagePixels& image) {
  return testing::PixelsUnlike(image, 0, 0, image.width, image.height, Color(0xFFFFFFFF), 8);
}

struct Case {
  const char* name;
  std::string text;
  TextAlign align;
  double scale;
};
const Case kCases[] = {
    {"centred", "Welcome", TextAlign::center, 1},
    {"centred-1.5x", "Welcome", TextAlign::center, 1.5},
    {"right-aligned", "Quorvel", TextAlign::right, 1},
    {"right-aligned-1.5x", "Добавьте сервер", TextAlign::right, 1.5},
};

std::shared_ptr<const ImagePixels> Snapshot(WidgetRef root, double scale, SnapshotOptions::Drawing drawing,
                                            const std::string& name) {
  SnapshotOptions options;
  options.logicalSize = kPicture;
  options.dpiScale = scale;
  options.drawing = drawing;
  const std::filesystem::path file = testing::OutputFolder("aligned-text") / (name + ".png");
  std::string error;
  EXPECT_TRUE(RenderWidgetToPng(std::move(root), options, file.wstring(), &error)) << name << ": " << error;
  return testing::ReadPng(file);
}

TEST(AlignedTextTest, EveryGlyphLandsWhereTheSameTextLeftAlignedAndMovedLands) {
  for (const auto& [drawing, how] : {std::pair{SnapshotOptions::Drawing::raster, "raster"},
                                     std::pair{SnapshotOptions::Drawing::direct2d, "direct2d"}}) {
    for (const Case& c : kCases) {
      const std::string name = std::string(c.name) + "-" + how;
      const double box = 3 * WidthOf(c.text);
      ASSERT_LT(box, kPicture.width) << name;
      const auto aligned =
          Snapshot(Align(Alignment::topLeft(),
                         SizedBox({.width = box, .child = Text(c.text, {.style = Ink(), .textAlign = c.align})})),
                   c.scale, drawing, name);
      const auto moved = Snapshot(
          Align(Alignment::topLeft(), Padding(EdgeInsets{AlignedLeft(c.text, c.align), 0, 0, 0},
                                              Text(c.text, {.style = Ink(), .overflow = TextOverflow::visible}))),
          c.scale, drawing, name + "-moved");
      ASSERT_TRUE(aligned && moved) << name;
      ASSERT_GT(InkedPixels(*moved), 50) << name;
      EXPECT_EQ(PixelsApart(*aligned, *moved), 0)
          << name << ": " << InkedPixels(*aligned) << " pixels inked instead of " << InkedPixels(*moved);
    }
  }
}

// A partial frame whose area holds only the end of the line (the change beside it) draws that end.
TEST(AlignedTextTest, Direct2DDrawsTheEndOfALineInAnAreaThatHoldsOnlyThatEnd) {
  for (const Case& c : kCases) {
    const double box = 3 * WidthOf(c.text);
    const double end = AlignedLeft(c.text, c.align) + WidthOf(c.text);
    const Rect area{end - WidthOf(c.text) / 3, 0, kPicture.width - end + WidthOf(c.text) / 3, kPicture.height};
    auto draw = [&](bool alignedInBox, const std::string& name) {
      TextLayout layout = layoutText(DWriteTextShaper::shared(), c.text, Ink(), alignedInBox ? box : kPicture.width);
      const Offset at{alignedInBox ? 0 : AlignedLeft(c.text, c.align), 8};
      if (alignedInBox) {  // as a paragraph of that width places its line
        layout.align = c.align;
        layout.lines.front().left = AlignedLeft(c.text, c.align);
      }
      const std::filesystem::path file = testing::OutputFolder("aligned-text") / (name + ".png");
      std::string error;
      EXPECT_TRUE(RenderCanvasToPng(
          [&](Canvas& canvas) {
            dynamic_cast<D2DCanvas&>(canvas).setDrawnArea(area);
            canvas.save();
            canvas.clipRect(area);
            canvas.drawText(layout, at);
            canvas.restore();
          },
          kPicture, c.scale, file.wstring(), &error))
          << name << ": " << error;
      return testing::ReadPng(file);
    };
    const auto aligned = draw(true, std::string("area-") + c.name),
               moved = draw(false, std::string("area-") + c.name + "-moved");
    ASSERT_TRUE(aligned && moved) << c.name;
    ASSERT_GT(InkedPixels(*moved), 10) << c.name;
    EXPECT_EQ(PixelsApart(*aligned, *moved), 0)
        << c.name << ": " << InkedPixels(*aligned) << " pixels inked instead of " << InkedPixels(*moved);
  }
}

}  // namespace
}  // namespace toolkit::windows
