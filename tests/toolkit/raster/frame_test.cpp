// Whole frames: the drawn area, text through a glyph source, and what the cache keeps so that a
// frame like the one before it allocates and converts nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/toolkit/raster/raster_test_support.h"
#include "toolkit/raster/software_canvas.h"
#include "toolkit/testing/box_glyph_source.h"
#include "toolkit/testing/fixed_text_shaper.h"
#include "toolkit/rendering/image.h"

namespace toolkit::raster {
namespace {

using testing::alphaAt;
using testing::fill;
using testing::stroke;

// Counts its layouts and hands each on to the boxes.
class CountingGlyphs : public BoxGlyphSource {
 public:
  void glyphs(const TextLayout& layout, Offset topLeft, const DeviceTransform& toDevice,
              const std::function<void(const GlyphMask&)>& draw) const override {
    ++layouts;
    BoxGlyphSource::glyphs(layout, topLeft, toDevice, draw);
  }
  // Mutable because glyphs() is const and still has to count.
  mutable int layouts = 0;
};

class SoftwareFrame : public ::testing::Test {
 protected:
  // The current shaper is global and points at this fixture's member, so the destructor clears it
  // before that member is gone.
  SoftwareFrame() { TextShaper::setCurrent(&shaper); }
  ~SoftwareFrame() override { TextShaper::setCurrent(nullptr); }

  TextLayout text(const std::string& s, double size = 10, Color color = Color(0xFF000000)) {
    TextStyle style;
    style.fontSize = size;
    style.color = color;
    return layoutText(shaper, s, style, 1000);
  }
  // Something of every kind, `shift` logical pixels to the right.
  void drawScene(Canvas& canvas, double shift = 0) {
    canvas.save();
    canvas.translate(shift, 0);
    BoxShadow shadow;
    shadow.blurRadius = 6;
    shadow.color = Color(0x40000000);
    // Drawn before the clip is set, since the clip would cut away the part of the shadow outside
    // the card.
    canvas.drawShadow({{10, 10, 60, 40}, BorderRadius::circular(8)}, shadow);
    canvas.clipRRect({{10, 10, 60, 40}, BorderRadius::circular(8)});
    canvas.drawRect({0, 0, 100, 100}, fill(Color(0xFFF0F0FF)));
    canvas.saveLayer(0.5);
    Path tick;
    tick.moveTo(14, 30).lineTo(20, 36).lineTo(32, 20);
    canvas.drawPath(tick, stroke(2.5, StrokeCap::round, Color(0xFF208040)));
    canvas.restore();
    // A 16 by 16 photo shown 3 logical pixels wide is small enough to make the cache prepare a
    // reduced copy, which the conversion counts rely on.
    canvas.drawImage({"photo", {16, 16}, photo}, {40, 14, 3, 3}, 1);
    canvas.drawText(text("Hi there"), {14, 38});
    canvas.restore();
  }

  FixedAdvanceTextShaper shaper;
  // Shared by every drawing in a test, so a repeated frame hands the cache the same pixel object
  // again.
  std::shared_ptr<ImagePixels> photo = [] {
    auto image = std::make_shared<ImagePixels>();
    image->width = image->height = 16;
    for (int i = 0; i < 256; ++i) image->rgba.insert(image->rgba.end(), {uint8_t(i), uint8_t(255 - i), 90, 255});
    return image;
  }();
};

TEST_F(SoftwareFrame, ADrawnAreaLeavesEveryOtherPixelAsItWas) {
  constexpr std::uint32_t kBefore = 0xFF123456;
  const Rect area{20, 20, 30, 15};
  for (double scale : {1.0, 1.5}) {
    Pixmap pixmap(int(100 * scale), int(100 * scale), kBefore);
    RasterCache cache;
    CountingGlyphs glyphs;
    {
      SoftwareCanvas canvas(pixmap, scale, cache, &glyphs);
      // Set before anything is drawn, as it has to limit every call that follows.
      canvas.setDrawnArea(area);
      drawScene(canvas);
      canvas.drawText(text("far away"), {10, 80});  // wholly outside: not even shaped into glyphs
    }
    // Only the scene's own text reaches the glyph source. The scene has restored its clip by the
    // time the second text is drawn, so it is the drawn area that drops it.
    EXPECT_EQ(glyphs.layouts, 1);
    int changed = 0;
    for (int y = 0; y < pixmap.height; ++y) {
      for (int x = 0; x < pixmap.width; ++x) {
        // Takes the pixel's centre back to logical units, so the area's edge is judged by centres
        // at fractional scales too.
        const Offset centre{(x + 0.5) / scale, (y + 0.5) / scale};
        if (!area.contains(centre)) {
          ASSERT_EQ(pixmap.at(x, y), kBefore) << x << "," << y << " at scale " << scale;
        } else {
          changed += pixmap.at(x, y) != kBefore;
        }
      }
    }
    // Guards against passing by drawing nothing: the area lies inside the card, whose fill should
    // change its pixels. At scale 1 more than 405 of 450 must differ.
    EXPECT_GT(changed, 0.9 * area.width * area.height * scale * scale);
  }
}

TEST_F(SoftwareFrame, AFrameLikeTheOneBeforeAllocatesAndConvertsNothing) {
  Pixmap first(150, 150), second(150, 150);
  RasterCache cache;
  BoxGlyphSource glyphs;
  {
    SoftwareCanvas canvas(first, 1.5, cache, &glyphs);
    drawScene(canvas);
  }
  // Read after the first canvas has gone, so that work done while finishing is counted with the
  // first frame and not blamed on the second.
  const int growths = cache.scratchGrowths(), conversions = cache.imageConversions();
  const int masks = cache.blurredMasksMade();
  EXPECT_EQ(conversions, 2);  // premultiplied, then halved once for drawing it small
  EXPECT_EQ(masks, 1);
  {
    SoftwareCanvas canvas(second, 1.5, cache, &glyphs);
    drawScene(canvas);
  }
  EXPECT_EQ(cache.scratchGrowths(), growths);
  EXPECT_EQ(cache.imageConversions(), conversions);
  EXPECT_EQ(cache.blurredMasksMade(), masks);
  // Reusing what the cache holds must not alter the picture, so the two frames have to match
  // exactly.
  EXPECT_EQ(first.pixels, second.pixels);
  {
    SoftwareCanvas canvas(second, 1.5, cache, &glyphs);
    drawScene(canvas, 1 / 1.5);  // moved by a whole device pixel: the same blurred mask
  }
  EXPECT_EQ(cache.blurredMasksMade(), masks);
}

TEST_F(SoftwareFrame, BlurredMasksAreDroppedPastTheirBudget) {
  // The budget is 65536 bytes, meant to be too small for all twenty masks below.
  RasterCache cache(64 * 1024);
  Pixmap pixmap(200, 200);
  {
    SoftwareCanvas canvas(pixmap, 1, cache);
    for (int i = 0; i < 20; ++i) {
      BoxShadow shadow;
      // Radii from 4 to 23 all differ, so no shadow can reuse another's mask. The count of masks
      // made includes those dropped since, while the byte count covers only what is still held.
      shadow.blurRadius = 4 + i;
      canvas.drawShadow({{20, 20, 100, 60}, BorderRadius::circular(8)}, shadow);
    }
  }
  EXPECT_EQ(cache.blurredMasksMade(), 20);
  EXPECT_LE(cache.blurredMaskBytes(), 64u * 1024);
}

TEST_F(SoftwareFrame, TextIsABoxPerCharacterThroughClipsAndLayers) {
  Pixmap pixmap(60, 20);
  RasterCache cache;
  BoxGlyphSource glyphs;
  SoftwareCanvas canvas(pixmap, 1, cache, &glyphs);
  canvas.clipRect({0, 0, 35, 20});
  canvas.saveLayer(0.5);
  canvas.drawText(text("ab cd", 10, Color(0xFF0000FF)), {2, 3});  // boxes 10 wide from y 3 to 11
  canvas.restore();
  // Opaque blue through a half-opaque layer: alpha and blue are both 0x80, as the pixels hold
  // premultiplied colour.
  EXPECT_EQ(pixmap.at(5, 6), 0x80000080u);
  EXPECT_EQ(pixmap.at(15, 10), 0x80000080u);
  EXPECT_EQ(pixmap.at(15, 11), 0u);  // below the baseline
  EXPECT_EQ(pixmap.at(25, 6), 0u);   // the space
  // The boxes start at x = 2, so the "c" spans 32 to 42 and the clip at 35 cuts through it: column
  // 34 shows and column 36 doesn't.
  EXPECT_EQ(pixmap.at(34, 6), 0x80000080u);
  EXPECT_EQ(pixmap.at(36, 6), 0u);  // clipped
}

// One glyph in a colour of its own and one of a colour font's pixels.
class ColourGlyphs : public GlyphSource {
 public:
  void glyphs(const TextLayout&, Offset, const DeviceTransform&, const std::function<void(const GlyphMask&)>& draw) const override {
    // The last pixel is about half covered, which lets the test see coverage and text opacity
    // multiplied together.
    const std::uint8_t full[4] = {255, 255, 255, 128};
    // A mask carries either coverage with a colour or finished pixels, the other pointer being
    // null. The arrays are locals, so draw must be done with them before this call returns.
    GlyphMask own{0, 0, 2, 2, full, nullptr, Color(0xFFFF0000)};
    draw(own);
    const std::uint32_t pixels[4] = {0xFF00FF00, 0x80008000, 0, 0xFF00FF00};
    GlyphMask colours{4, 0, 2, 2, nullptr, pixels, std::nullopt};
    draw(colours);
  }
};

TEST_F(SoftwareFrame, GlyphsOwnColoursWinUnderTheTextsOpacity) {
  Pixmap pixmap(8, 2);
  RasterCache cache;
  ColourGlyphs glyphs;
  SoftwareCanvas(pixmap, 1, cache, &glyphs).drawText(text("x", 2, Color(0x800000FF)), {0, 0});
  // The text's blue is ignored and only its alpha, 0x80, applies, turning the glyph's opaque red
  // into half-opaque red.
  EXPECT_EQ(pixmap.at(0, 0), 0x80800000u);
  // Coverage 128 of 255 under alpha 128 gives about 64, which is 0x40.
  EXPECT_EQ(pixmap.at(1, 1), 0x40400000u);
  EXPECT_EQ(pixmap.at(4, 0), 0x80008000u);
  // The glyph's pixel was already half opaque and premultiplied, so alpha and green are both
  // halved again.
  EXPECT_EQ(pixmap.at(5, 0), 0x40004000u);
  EXPECT_EQ(pixmap.at(4, 1), 0u);
}

}  // namespace
}  // namespace toolkit::raster
