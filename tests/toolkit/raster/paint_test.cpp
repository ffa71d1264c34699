// What a paint puts down: gradients at their ends and middle, blurred masks (shadows and soft
// fills) and images.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/toolkit/raster/raster_test_support.h"
#include "toolkit/raster/software_canvas.h"
#include "toolkit/rendering/frame_damage.h"
#include "toolkit/rendering/image.h"

namespace toolkit::raster {
namespace {

using testing::alphaAt;
using testing::blueAt;
using testing::fill;
using testing::greenAt;
using testing::ink;
using testing::redAt;

TEST(SoftwarePaint, LinearGradientsRunFromBeginToEndPremultipliedAndClampBeyond) {
  Paint paint;
  // Alignment coordinates run from -1 to 1 across the rect, so a begin of -0.5 lies at (-0.5 + 1)
  // / 2 × 100 = 25 and the centre at 50. The end colour is a fully clear blue, which would tint
  // the fade if the plain colours were mixed before premultiplying.
  paint.gradient = LinearGradient{{-0.5, 0}, Alignment::center(), {Color(0xFFFF0000), Color(0x000000FF)}, {}};
  Pixmap pixmap(100, 4);
  RasterCache cache;
  SoftwareCanvas(pixmap, 1, cache).drawRect({0, 0, 100, 4}, paint);
  // From x 25 to x 50: red fading out; before and after, the end colours.
  EXPECT_EQ(pixmap.at(10, 1), 0xFFFF0000u);
  EXPECT_NEAR(alphaAt(pixmap, 37, 1), 128, 1);  // its centre half way
  // Premultiplied red and alpha both fall from 255 to 0, so they stay equal all along the fade.
  // Mixing plain colours first would give about 64 in red and 64 in blue here, at alpha 128.
  EXPECT_EQ(redAt(pixmap, 37, 1), alphaAt(pixmap, 37, 1));  // premultiplied: no blue from the clear end
  EXPECT_EQ(blueAt(pixmap, 37, 1), 0);
  // Past the end the last colour holds, and a clear blue is zero in all four channels once
  // premultiplied.
  EXPECT_EQ(pixmap.at(80, 1), 0u);
}

TEST(SoftwarePaint, RadialGradientsHonourTheirStopsAlphaAndKeepTheLastColourBeyond) {
  Paint paint;
  paint.radialGradient = RadialGradient{Alignment::center(), 0.25, {Color(0xFF00FF00), Color(0x8000FF00), Color(0x0000FF00)}, {0, 0.5, 1}};
  Pixmap pixmap(80, 40);
  RasterCache cache;
  SoftwareCanvas(pixmap, 1, cache).drawRect({0, 0, 80, 40}, paint);  // radius: a quarter of 40
  // Pixel centres 0.07 and 0.55 of the radius out.
  EXPECT_NEAR(alphaAt(pixmap, 40, 20), 255 - 0.14 * 127, 1.5);
  // The pixel's centre (45.5, 20.5) is 5.52 from (40, 20), or 0.552 of the radius of 10. That is
  // (0.552 - 0.5) / 0.5 = 0.104 of the way from the middle stop to the last, where alpha falls
  // from 128 to 0.
  EXPECT_NEAR(alphaAt(pixmap, 45, 20), 128 * (1 - 0.104), 1.5);
  EXPECT_EQ(greenAt(pixmap, 45, 20), alphaAt(pixmap, 45, 20));
  EXPECT_EQ(pixmap.at(60, 20), 0u);
}

TEST(SoftwarePaint, ShadowsAreSymmetricKeepTheirInkAndStayWithinTheirReach) {
  // Boxes off the pixel grid whose centres lie on pixel edges or centres, so that each pixel has a
  // mirror image about the centre.
  const std::vector<std::pair<double, Rect>> boxes = {{1.0, {40.25, 40.25, 30.5, 20.5}}, {1.5, {40.5, 40.5, 29, 19}}};
  for (const auto& [scale, rect] : boxes) {
    for (double blur : {1.0, 4.0, 10.0}) {
      const RRect box{rect, BorderRadius::circular(6)};
      BoxShadow shadow;
      shadow.color = Color(0xFF000000);
      shadow.blurRadius = blur;
      const int side = int(std::ceil(150 * scale));
      Pixmap blurred(side, side), sharp(side, side);
      RasterCache cache;
      SoftwareCanvas(blurred, scale, cache).drawShadow(box, shadow);
      SoftwareCanvas(sharp, scale, cache).drawRRect(box, fill());
      // Blurring moves ink about but neither adds nor removes it, so the sums agree as long as the
      // whole shadow fits in the pixmap. The boxes start 40 units from its edge to leave that
      // room.
      EXPECT_NEAR(ink(blurred), ink(sharp), 0.01 * ink(sharp)) << scale << " " << blur;
      // Pixel x has its centre at x + 0.5, so its mirror image about centre c is 2c - 1 - x. For
      // the first box c is 40.25 + 30.5 / 2 = 55.5, which gives 110 - x and makes column 55 its
      // own mirror.
      const int mirrorX = int(std::lround(2 * rect.center().dx * scale)) - 1;
      const int mirrorY = int(std::lround(2 * rect.center().dy * scale)) - 1;
      // The reach is in logical units, so its sides are multiplied by the scale before pixel
      // centres are held against them.
      const Rect reach = reachOfShadow(box, shadow);
      int compared = 0;
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          const double px = x + 0.5, py = y + 0.5;
          const bool inside = px > reach.left * scale && px < reach.right() * scale && py > reach.top * scale &&
                              py < reach.bottom() * scale;
          if (!inside) {
            ASSERT_EQ(blurred.at(x, y), 0u) << "beyond the reach at " << x << "," << y;
          }
          const int mx = mirrorX - x, my = mirrorY - y;
          // Pairs whose mirror falls off the pixmap are left out, and so are blank pixels. A blank
          // pixel with an inked mirror is still caught when the loop comes to the inked one.
          if (mx >= 0 && my >= 0 && mx < side && my < side && blurred.at(x, y) != 0) {
            ASSERT_NEAR(alphaAt(blurred, x, y), alphaAt(blurred, mx, my), 1) << x << "," << y << " at " << scale;
            ++compared;
          }
        }
      }
      // Guards against a loop that compared next to nothing: the smaller box alone covers about
      // 30.5 × 20.5 = 625 pixels.
      EXPECT_GT(compared, 500);
    }
  }
}

TEST(SoftwarePaint, AShadowUnderAnOpaqueFillLooksAsIfDrawnWhole) {
  // The shadow waits for the next call and leaves out what an opaque fill covers; a save and
  // restore in between makes it draw whole.
  const RRect card{{20.5, 20, 60, 40}, BorderRadius::circular(10)};
  // One way of covering the shadow: clip runs before the shadow is drawn and fill straight after
  // it, on both canvases alike.
  struct Case {
    const char* name;
    std::function<void(Canvas&)> clip;
    std::function<void(Canvas&)> fill;
  };
  // The cases differ in what the fill hides. The see-through card must let the shadow show
  // through, the disc leaves much of the card's area open, and the clips cut across the card so
  // that the fill covers less than its own shape.
  const std::vector<Case> cases = {
      {"card", [](Canvas&) {}, [&](Canvas& c) { c.drawRRect(card, fill(Color(0xFFFFFFFF))); }},
      {"card under a rounded clip", [](Canvas& c) { c.clipRRect({{0, 0, 50, 50}, BorderRadius::circular(30)}); },
       [&](Canvas& c) { c.drawRRect(card, fill(Color(0xFFFFFFFF))); }},
      {"see-through card", [](Canvas&) {}, [&](Canvas& c) { c.drawRRect(card, fill(Color(0xC0FFFFFF))); }},
      {"rect", [](Canvas& c) { c.clipRect({0, 0, 60, 100}); }, [&](Canvas& c) { c.drawRect(card.rect, fill(Color(0xFFFFFFFF))); }},
      {"disc", [](Canvas&) {}, [](Canvas& c) { c.drawCircle({50, 40}, 20, fill(Color(0xFFFFFFFF))); }},
  };
  BoxShadow shadow;
  shadow.color = Color(0x60000000);
  shadow.blurRadius = 8;
  for (double scale : {1.0, 1.5}) {
    for (const Case& c : cases) {
      // Both start from the same opaque background, so a missing or doubled piece of the
      // translucent shadow changes the colour of the pixel.
      Pixmap held(150, 150, 0xFF8090A0), whole(150, 150, 0xFF8090A0);
      RasterCache cache;
      {
        SoftwareCanvas canvas(held, scale, cache);
        c.clip(canvas);
        canvas.drawShadow(card, shadow);
        c.fill(canvas);
      }
      {
        SoftwareCanvas canvas(whole, scale, cache);
        c.clip(canvas);
        canvas.drawShadow(card, shadow);
        canvas.save();
        canvas.restore();
        c.fill(canvas);
      }
      // The match is exact, including pixels the fill covers in part. At scale 1 the card's left
      // edge at 20.5 covers half of column 20, so the shadow still has to be there beneath it.
      EXPECT_EQ(held.pixels, whole.pixels) << c.name << " at " << scale;
    }
  }
}

TEST(SoftwarePaint, BlurredFillsSpreadTheShapesInk) {
  Path triangle;
  triangle.moveTo(20, 20).lineTo(60, 20).lineTo(40, 55).close();
  struct Shape {
    std::function<void(Canvas&, const Paint&)> draw;
    int top;  // the row of its top edge, at x 40
  };
  const std::vector<Shape> shapes = {
      {[](Canvas& c, const Paint& p) { c.drawCircle({40, 40}, 8, p); }, 32},
      {[&](Canvas& c, const Paint& p) { c.drawPath(triangle, p); }, 20},
  };
  RasterCache cache;
  for (const Shape& shape : shapes) {
    Pixmap blurred(80, 80), sharp(80, 80);
    Paint soft = fill(Color(0xFF2040FF));
    // Both shapes lie far enough from the pixmap's edges for a blur of this width to keep
    // practically all its ink inside.
    soft.blurSigma = 3;
    {
      SoftwareCanvas canvas(blurred, 1, cache);
      shape.draw(canvas, soft);
    }
    {
      SoftwareCanvas canvas(sharp, 1, cache);
      shape.draw(canvas, fill(Color(0xFF2040FF)));
    }
    EXPECT_NEAR(ink(blurred), ink(sharp), 0.01 * ink(sharp));
    EXPECT_EQ(alphaAt(sharp, 40, shape.top + 1), 255);
    // Row top + 2 has its centre 2.5 pixels inside the edge, less than one sigma, so the blur must
    // already have thinned it.
    EXPECT_LT(alphaAt(blurred, 40, shape.top + 2), 250);  // soft inside the edge
    EXPECT_GT(alphaAt(blurred, 40, shape.top - 2), 0);    // and outside it
  }
}

// Builds an image by asking pixel for each position, row by row from the top. The four bytes are
// red, green, blue and alpha, not premultiplied, and pixel (x, y) starts at byte 4 × (y × width +
// x).
std::shared_ptr<ImagePixels> imageOf(int width, int height, std::function<std::array<uint8_t, 4>(int, int)> pixel) {
  auto image = std::make_shared<ImagePixels>();
  image->width = width;
  image->height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (uint8_t v : pixel(x, y)) image->rgba.push_back(v);
    }
  }
  return image;
}

TEST(SoftwarePaint, ImagesArePremultipliedSampledBilinearlyAndAveragedWhenShrunk) {
  RasterCache cache;
  Pixmap pixmap(20, 4);
  SoftwareCanvas canvas(pixmap, 1, cache);
  const auto halfRed = imageOf(1, 1, [](int, int) { return std::array<uint8_t, 4>{255, 0, 0, 128}; });
  canvas.drawImage({"half red", {1, 1}, halfRed}, {0, 0, 1, 1}, 1);
  // Red is multiplied by alpha on the way in: 255 × 128 / 255 = 128, or 0x80.
  EXPECT_EQ(pixmap.at(0, 0), 0x80800000u);

  const auto redBlue = imageOf(2, 1, [](int x, int) {
    return x == 0 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
  });
  canvas.drawImage({"red, blue", {2, 1}, redBlue}, {2, 0, 4, 1}, 1);  // pixel centres at 1/4 and 3/4 between
  // Pixel 3 has its centre 1.5 into a target 4 wide, which is 0.75 in the source. Source centres
  // lie at 0.5 and 1.5, so it is a quarter of the way to blue: 255 × 3 / 4 = 191 red and 64 blue.
  EXPECT_NEAR(redAt(pixmap, 3, 0), 191, 1);
  EXPECT_NEAR(blueAt(pixmap, 3, 0), 64, 1);
  EXPECT_NEAR(redAt(pixmap, 4, 0), 64, 1);

  // Only the two middle columns white: drawn into one pixel, their share, not the middle sample.
  const auto stripe = imageOf(16, 16, [](int x, int) {
    const uint8_t v = x == 7 || x == 8 ? 255 : 0;
    return std::array<uint8_t, 4>{v, v, v, 255};
  });
  canvas.drawImage({"stripe", {16, 16}, stripe}, {10, 0, 1, 1}, 1);
  // Two of 16 columns are white, so the average is 255 × 2 / 16 = 32. A single sample at the
  // middle would fall between the two white columns and give 255.
  EXPECT_NEAR(redAt(pixmap, 10, 0), 32, 2);
  canvas.drawImage({"stripe", {16, 16}, stripe}, {12, 0, 4, 4}, 0.5);  // four times smaller: halved twice
  // The stripe is opaque throughout, so averaging leaves alpha at 255 and the opacity of 0.5 alone
  // brings it to 128.
  EXPECT_EQ(alphaAt(pixmap, 13, 1), 128);
}

}  // namespace
}  // namespace toolkit::raster
