/*
 * Draws small scenes through D2DCanvas, writes each to a PNG, reads it back and judges the pixels.
 * Simple scenes are Case values that the fixture's Check renders and probes at chosen points. The
 * shadow and rounded-clip tests instead paint one scene twice, once forced down the costlier path,
 * and require identical bytes; the canvas's counters, read inside the paint callback, show which
 * path was taken. The text test counts inked pixels in and above the layout box. The last test
 * calls the bitmap cache directly on a render target, with no canvas between.
 */
#include "toolkit/windows/graphics/d2d_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "graphics_test_support.h"
#include "toolkit/windows/graphics/snapshot.h"

namespace toolkit::windows {
namespace {

using testing::ColorDistance;
using testing::Hex;
using testing::PixelAt;

// Colours are 0xAARRGGBB. White is also what a probe expects where nothing was drawn.
const Color kWhite(0xFFFFFFFF), kRed(0xFFFF0000), kBlue(0xFF0000FF), kBlack(0xFF000000);

// Sets the colour alone. Callers that want an outline set style and strokeWidth on the result.
Paint Fill(Color color) {
  Paint paint;
  paint.color = color;
  return paint;
}

// 8×8 pixels: red with a blue top-left quarter, and one half-transparent black column.
std::shared_ptr<const ImagePixels> TestImage() {
  // Each call allocates pixels of its own, which the cache test needs for a second, distinct
  // image.
  auto image = std::make_shared<ImagePixels>();
  image->width = image->height = 8;
  image->rgba.resize(8 * 8 * 4);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Four bytes a pixel, row by row: pixel (3, 2) starts at byte (2 * 8 + 3) * 4 = 76.
      uint8_t* p = &image->rgba[size_t(y * 8 + x) * 4];
      const bool blue = x < 4 && y < 4;
      p[0] = blue ? 0 : 255, p[1] = 0, p[2] = blue ? 255 : 0, p[3] = 255;
      // Overwrites the last column after its red was set. Black has the same bytes with straight
      // and with premultiplied alpha; at 128 of 255 over white it leaves about 127, the mid grey
      // the image test probes for.
      if (x == 7) p[0] = p[1] = p[2] = 0, p[3] = 128;
    }
  }
  return image;
}

// One point to check. Check multiplies it by the scale and truncates, so (10.5, 10.5) at 1.5 reads
// device pixel (15, 15).
struct Probe {
  Offset at;  // logical
  Color expected;
  // The largest ColorDistance accepted. Probes on blends, strokes and gradients raise it, up to 60
  // on a curved stroke.
  int tolerance = 6;
};

// The name is also the PNG's file name, so it should differ from the others in the same output
// folder.
struct Case {
  const char* name;
  double dpiScale;
  std::function<void(Canvas&)> paint;
  std::vector<Probe> probes;
};

class D2DCanvasTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only this function, not the test that called it, so a loop over cases
  // goes on to the next one.
  void Check(const Case& c) {
    const std::filesystem::path file = testing::OutputFolder("canvas") / (std::string(c.name) + ".png");
    std::string error;
    ASSERT_TRUE(RenderCanvasToPng(c.paint, {40, 40}, c.dpiScale, file.wstring(), &error)) << c.name << ": " << error;
    auto image = testing::ReadPng(file);
    ASSERT_TRUE(image) << c.name;
    // The picture is 40 logical units wide, hence 60 pixels at scale 1.5 and 80 at 2.
    ASSERT_EQ(image->width, int(std::lround(40 * c.dpiScale))) << c.name;
    for (const Probe& p : c.probes) {
      const int x = int(p.at.dx * c.dpiScale), y = int(p.at.dy * c.dpiScale);
      const Color got = PixelAt(*image, x, y);
      EXPECT_LE(ColorDistance(got, p.expected), p.tolerance)
          << c.name << " at (" << p.at.dx << ", " << p.at.dy << "): " << Hex(got) << " instead of " << Hex(p.expected);
    }
  }
};

TEST_F(D2DCanvasTest, ImagesLandOnTheirDestinationPremultiplied) {
  ImageRef image{"test", {8, 8}, TestImage()};
  for (double scale : {1.0, 2.0}) {
    // Eight source pixels fill 16 units, two units each: the blue quarter covers 10 to 18, red
    // follows, and the half-transparent column covers 24 to 26, where the probe at 25.5 falls.
    Check({scale == 1 ? "image" : "image-2x", scale,
           [&](Canvas& canvas) { canvas.drawImage(image, {10, 10, 16, 16}, 1); },
           {{{5, 5}, kWhite},
            {{13, 13}, kBlue},
            {{21, 21}, kRed},
            {{13, 21}, kRed},
            {{25.5, 18}, Color(0xFF808080), 24},  // the half-transparent column over white
            {{30, 30}, kWhite},
            {{35, 12}, kWhite}}});
  }
  // An image whose pixels are null must draw nothing and must not fail the rendering.
  ImageRef undecoded{"missing", {8, 8}, nullptr};
  Check({"image-undecoded", 1, [&](Canvas& canvas) { canvas.drawImage(undecoded, {0, 0, 40, 40}, 1); },
         {{{20, 20}, kWhite}}});
  // Here a source pixel covers five units, so (30, 30) falls in a red one. At half opacity over
  // white its green and blue rise to about 0x80.
  Check({"image-faded", 1, [&](Canvas& canvas) { canvas.drawImage(image, {0, 0, 40, 40}, 0.5); },
         {{{30, 30}, Color(0xFFFF8080), 16}}});
}

TEST_F(D2DCanvasTest, TransformsClipsAndLayersNestAndUndo) {
  const Case cases[] = {
      {"translate-scale", 1,
       [](Canvas& canvas) {
         canvas.save();
         // The scale applies to the rectangle first, then the move: 0 to 5 becomes 0 to 10, then
         // 10 to 20. In the other order it would land at 20 to 30.
         canvas.translate(10, 10);
         canvas.scale(2, 2);
         canvas.drawRect({0, 0, 5, 5}, Fill(kRed));
         canvas.restore();
         // Shows that restore undid both transforms: with them still in force this would start at
         // 10 + 2 * 30 = 70, off the picture.
         canvas.drawRect({30, 30, 5, 5}, Fill(kBlue));
       },
       {{{12, 12}, kRed}, {{18, 18}, kRed}, {{22, 22}, kWhite}, {{32, 32}, kBlue}, {{8, 8}, kWhite}}},
      {"clip-rect", 1,
       [](Canvas& canvas) {
         canvas.save();
         canvas.clipRect({10, 10, 20, 20});
         canvas.drawRect({0, 0, 40, 40}, Fill(kRed));
         canvas.restore();
         // Lies outside the clip just restored, so it appears only if the clip is really gone.
         canvas.drawRect({0, 0, 5, 5}, Fill(kBlue));
       },
       {{{5, 20}, kWhite}, {{20, 20}, kRed}, {{35, 20}, kWhite}, {{2, 2}, kBlue}}},
      {"clip-rrect", 1,
       [](Canvas& canvas) {
         canvas.save();
         // Pixel (1, 1) lies about 20.5 from the corner's centre (16, 16), beyond the radius, and
         // stays white; (20, 1) is on the straight top edge and is filled.
         canvas.clipRRect({{0, 0, 40, 40}, BorderRadius::circular(16)});
         canvas.drawRect({0, 0, 40, 40}, Fill(kRed));
         canvas.restore();
       },
       {{{1, 1}, kWhite}, {{38, 38}, kWhite}, {{20, 20}, kRed}, {{20, 1}, kRed}}},
      {"clip-rrect-scaled-and-moved", 1.5,
       [](Canvas& canvas) {
         // Moved before the save, so the clip and both rectangles share the shift: the clip covers
         // 10 to 30 in the picture, and the rounding must follow the move and the scale.
         canvas.translate(10, 10);
         canvas.save();
         canvas.clipRRect({{0, 0, 20, 20}, BorderRadius::circular(8)});
         canvas.drawRect({-10, -10, 40, 40}, Fill(kRed));
         canvas.drawRect({0, 0, 10, 10}, Fill(kBlue));
         canvas.restore();
       },
       {{{10.5, 10.5}, kWhite}, {{29.5, 29.5}, kWhite}, {{15, 15}, kBlue}, {{25, 25}, kRed}, {{5, 20}, kWhite}}},
      {"layer-opacity", 1,
       [](Canvas& canvas) {
         canvas.saveLayer(0.5);
         // If each draw faded by itself, the overlap from y 10 to 20 would darken to about 0x40.
         // Faded as one layer it stays 0x80, which the probe at (20, 15) checks.
         canvas.drawRect({0, 0, 40, 20}, Fill(kBlack));
         canvas.drawRect({0, 10, 40, 20}, Fill(kBlack));  // overlaps: the layer, not each draw, fades
         canvas.restore();
         canvas.drawRect({0, 34, 40, 6}, Fill(kBlack));
       },
       {{{20, 5}, Color(0xFF808080), 20}, {{20, 15}, Color(0xFF808080), 20}, {{20, 37}, kBlack}}},
      {"layer-around-rounded-clip", 1.5,
       [](Canvas& canvas) {
         canvas.saveLayer(0.5);
         // The move and the clip have no save of their own: the outer layer's restore must undo
         // them too, or the blue rectangle at the end would start at x 20 instead of 0.
         canvas.translate(20, 0);
         canvas.clipRRect({{0, 0, 20, 40}, BorderRadius::circular(8)});
         canvas.saveLayer(0.5);
         // Two half layers leave a quarter of black, 255 * 0.75 = 191, near the 0xC0 expected. The
         // next rectangle passes through the outer layer alone.
         canvas.drawRect({-20, 0, 40, 20}, Fill(kBlack));
         canvas.restore();
         canvas.drawRect({-20, 20, 40, 20}, Fill(kBlack));
         canvas.restore();
         canvas.drawRect({0, 36, 4, 4}, Fill(kBlue));
       },
       {{{10, 10}, kWhite},
        {{30, 10}, Color(0xFFC0C0C0), 20},  // a quarter of black: both layers
        {{30, 30}, Color(0xFF808080), 20},  // half: the outer layer only
        {{21, 39}, kWhite},                 // the clip's rounded corner
        {{2, 38}, kBlue}}},
      {"clips-one-after-another", 1.5,
       [](Canvas& canvas) {
         // The second clip covers the first one's place and draws nothing there: what the first
         // one drew may not be composited a second time through it.
         canvas.save();
         canvas.clipRRect({{0, 0, 30, 30}, BorderRadius::circular(6)});
         canvas.drawRect({0, 0, 40, 40}, Fill(Color(0x80000000)));
         canvas.restore();
         canvas.save();
         canvas.clipRRect({{10, 10, 30, 30}, BorderRadius::circular(6)});
         canvas.saveLayer(0.5);
         // Starts where the first clip ends. The point (25, 25) lies in both clips and must keep
         // its single half coat of black; composited twice it would be about 0x40.
         canvas.drawRect({30, 30, 10, 10}, Fill(kBlack));
         canvas.restore();
         canvas.restore();
       },
       {{{5, 5}, Color(0xFF808080), 20},
        {{25, 25}, Color(0xFF808080), 20},
        {{34, 34}, Color(0xFF808080), 20},
        {{36, 12}, kWhite},
        {{12, 36}, kWhite}}},
      {"restore-unbalanced", 1,
       [](Canvas& canvas) {
         canvas.restore();  // nothing saved: ignored
         canvas.save();
         canvas.clipRect({0, 0, 10, 10});
         // Clip and layer must both still hold when the open states are closed: (5, 5) comes out
         // half grey and (20, 20), outside the clip, stays white.
         canvas.saveLayer(0.5);
         canvas.drawRect({0, 0, 40, 40}, Fill(kBlack));  // left open: finish() closes it
       },
       {{{5, 5}, Color(0xFF808080), 20}, {{20, 20}, kWhite}}},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(D2DCanvasTest, ShapesStrokesGradientsAndShadows) {
  const Case cases[] = {
      {"circle-and-stroke", 2,
       [](Canvas& canvas) {
         canvas.drawCircle({20, 20}, 10, Fill(kRed));
         Paint ring = Fill(kBlue);
         ring.style = PaintStyle::stroke;
         ring.strokeWidth = 2;
         // The stroke straddles the outline: with width 2 on an edge at 2 it covers 1 to 3. White
         // at (6, 20) shows that the inside is not filled.
         canvas.drawRRect({{2, 2, 36, 36}, BorderRadius::circular(4)}, ring);
       },
       {{{20, 20}, kRed}, {{11, 11}, kWhite}, {{20, 2}, kBlue, 40}, {{6, 20}, kWhite}}},
      {"path-triangle-and-arc", 1,
       [](Canvas& canvas) {
         Path triangle;
         triangle.moveTo(0, 0).lineTo(20, 0).lineTo(0, 20).close();
         canvas.drawPath(triangle, Fill(kRed));
         Path pie;
         // Angle 0 points right and a positive sweep runs downwards, as y does. The quarter from 0
         // to pi/2 thus lies below and right of (30, 30), and (33, 25) above it stays white.
         pie.moveTo(30, 30).arcTo({20, 20, 20, 20}, 0, std::numbers::pi / 2).close();
         canvas.drawPath(pie, Fill(kBlue));
       },
       {{{4, 4}, kRed}, {{16, 16}, kWhite}, {{33, 33}, kBlue}, {{27, 27}, kWhite}, {{33, 25}, kWhite}}},
      // Points inside the curves but outside the straight lines between their ends.
      {"arcs-are-curved", 2,
       [](Canvas& canvas) {
         Path half;
         // With no moveTo, the path begins at the arc's own start. Point (26, 16) is 8.5 from the
         // centre (20, 10), inside radius 10, but 6 + 6 = 12 puts it outside the straight lines
         // between the quarter points.
         half.arcTo({10, 0, 20, 20}, 0, std::numbers::pi).close();
         canvas.drawPath(half, Fill(kBlue));
         // Only the top-left corner is large. Point (7, 26) is about 13.5 from that corner's
         // centre (16, 36), inside radius 16, yet beyond the straight cut between the curve's
         // ends.
         canvas.drawRRect({{0, 20, 40, 20}, BorderRadius{16, 2, 2, 2}}, Fill(kRed));
       },
       {{{26, 16}, kBlue}, {{14, 16}, kBlue}, {{20, 5}, kWhite}, {{7, 26}, kRed}, {{1, 21}, kWhite}}},
      {"stroked-half-circle", 1,
       [](Canvas& canvas) {
         Path arc;
         // Runs from the left over the top to the right. It is not closed, so no line is stroked
         // along the diameter and (20, 20) stays white.
         arc.arcTo({4, 4, 32, 32}, std::numbers::pi, std::numbers::pi);
         Paint ring = Fill(kBlue);
         ring.style = PaintStyle::stroke;
         ring.strokeWidth = 3;
         canvas.drawPath(arc, ring);
       },
       // (9, 9) lies on the circle, (12, 12) on the chord of its first quarter.
       {{{9, 9}, kBlue, 60}, {{20, 4}, kBlue, 60}, {{12, 12}, kWhite}, {{20, 20}, kWhite}}},
      {"line", 1,
       [](Canvas& canvas) {
         Paint line = Fill(kBlack);
         // Covers y 18 to 22. The style is left as it was: a line is stroked without asking for
         // it.
         line.strokeWidth = 4;
         canvas.drawLine({0, 20}, {40, 20}, line);
       },
       {{{20, 20}, kBlack}, {{20, 10}, kWhite}}},
      {"gradient", 1,
       [](Canvas& canvas) {
         Paint paint;
         // Only colours are given, so the probes also fix the default direction: first colour at
         // the left, last at the right.
         paint.gradient = LinearGradient{.colors = {kRed, kBlue}};
         canvas.drawRect({0, 0, 40, 40}, paint);
       },
       {{{1, 20}, kRed, 20}, {{39, 20}, kBlue, 20}}},
      // A glow: its see-through stops let what lies beneath show, whatever their colour.
      {"radial-gradient-fades-out", 1.5,
       [](Canvas& canvas) {
         canvas.drawRect({0, 0, 40, 40}, Fill(kBlack));
         Paint glow;
         // Fades over the circle's radius of 18: halfway out half the green is left, about 0x7F
         // over black, and at 17 of 18 only about 14.
         glow.radialGradient = RadialGradient{.colors = {Color(0xFF00FF00), Color(0x0000FF00)}};
         canvas.drawCircle({20, 20}, 18, glow);
       },
       {{{20, 20}, Color(0xFF00FF00), 24}, {{20, 11}, Color(0xFF007F00), 24}, {{20, 3}, Color(0xFF000F00), 24},
        {{1, 1}, kBlack}}},
      {"shadow", 1,
       [](Canvas& canvas) {
         // At the centre the shadow has its full half strength; the outer probes lie more than the
         // blur radius of 4 away from the box and must stay white.
         canvas.drawShadow({{10, 10, 20, 20}, BorderRadius::circular(4)}, BoxShadow{.color = Color(0x80000000), .blurRadius = 4});
       },
       {{{20, 20}, Color(0xFF7F7F7F), 12}, {{2, 20}, kWhite}, {{20, 37}, kWhite}}},
  };
  for (const Case& c : cases) Check(c);
}

// A shadow under an opaque box is not drawn where the box hides it; the picture is the same as
// with the whole shadow drawn (a call between the two draws it whole), at both scales.
TEST_F(D2DCanvasTest, AShadowUnderAnOpaqueBoxLooksAsWhenDrawnWhole) {
  const BoxShadow card{.color = Color(0x1AFF4FA3), .offset = {0, 2}, .blurRadius = 8};
  const struct {
    const char* name;
    RRect box;
    BoxShadow shadow;
    Paint fill;
  } cases[] = {
      {"rounded-card", {{6, 6, 28, 24}, BorderRadius::circular(8)}, card, Fill(kWhite)},
      {"dark-shadow", {{8, 8, 24, 24}, BorderRadius::circular(4)}, {.color = Color(0x80000000), .blurRadius = 6}, Fill(kRed)},
      {"square-box", {{8, 8, 24, 24}, {}}, {.color = Color(0x80000000), .offset = {1, 1}, .blurRadius = 5}, Fill(kBlue)},
      {"see-through-box", {{8, 8, 24, 24}, BorderRadius::circular(6)}, card, Fill(Color(0x80FFFFFF))},
  };
  for (const auto& c : cases) {
    for (double scale : {1.0, 1.5}) {
      // Indexed by `whole`: 0 for the shadow directly followed by its box, 1 for the shadow drawn
      // whole.
      int steps[2] = {};
      auto picture = [&](bool whole) {
        const std::string name = std::string("shadow-") + c.name + (whole ? "-whole" : "") + (scale == 1 ? "" : "-1.5x");
        const std::filesystem::path file = testing::OutputFolder("canvas") / (name + ".png");
        std::string error;
        EXPECT_TRUE(RenderCanvasToPng(
            [&](Canvas& canvas) {
              canvas.drawShadow({c.box.rect.shift(c.shadow.offset), c.box.radius}, c.shadow);
              if (whole) {
                canvas.save();
                canvas.restore();
              }
              canvas.drawRRect(c.box, c.fill);
              // Read after the box is drawn, because which steps can be left out is known only
              // once the box has come.
              steps[whole] = dynamic_cast<D2DCanvas&>(canvas).softStepsDrawn();
            },
            {40, 40}, scale, file.wstring(), &error))
            << error;
        return testing::ReadPng(file);
      };
      const auto held = picture(false), whole = picture(true);
      ASSERT_TRUE(held && whole) << c.name;
      // Compared byte for byte, with no tolerance: leaving steps out may not change even one
      // rounding.
      EXPECT_TRUE(held->rgba == whole->rgba) << c.name << " at scale " << scale;
      // Only an opaque fill may save steps. Through the half-transparent box the shadow still
      // shows, so both counts must be equal there.
      if (c.fill.color.alpha() == 255) {
        EXPECT_LT(steps[0], steps[1]) << c.name << ": the steps under the box were drawn";
      } else {
        EXPECT_EQ(steps[0], steps[1]) << c.name << ": the steps under a see-through box were left out";
      }
    }
  }
}

// A rounded clip draws through an offscreen only once something it keeps reaches its corners (or
// an edge between device pixels); the picture is the same as when everything goes through it.
TEST_F(D2DCanvasTest, ARoundedClipLooksTheSameWhetherOrNotItsContentReachesTheCorners) {
  // `whole`: a pixel in the clip's corner, outside its curve, sends all that follows through the
  // offscreen at once.
  auto clip = [](Canvas& canvas, const RRect& rrect, bool whole) {
    canvas.clipRRect(rrect);
    // Leaves no ink of its own: on a corner of radius 8 the pixel's nearest point is still 9.9
    // from the curve's centre, and on radius 6 it is 7.1 away.
    if (whole) canvas.drawRect({rrect.rect.left, rrect.rect.top, 1, 1}, Fill(kBlack));
  };
  const RRect card{{4, 4, 32, 32}, BorderRadius::circular(8)};
  const struct {
    const char* name;
    double scale;
    std::function<void(Canvas&, bool whole)> paint;
    int offscreens;  // drawn through when not whole
  } cases[] = {
      {"inside", 1.5,
       [&](Canvas& canvas, bool whole) {
         clip(canvas, card, whole);
         // Starts at 10, within the corner's square of 4 to 12, but its own corner is only 2.8
         // from the curve's centre (12, 12). It stays inside the curve, so no offscreen is due.
         canvas.drawRect({10, 10, 20, 20}, Fill(kRed));
         canvas.drawRRect({{12, 12, 16, 8}, BorderRadius::circular(3)}, Fill(Color(0x800000FF)));
       },
       0},
      {"a divider across, on whole pixels", 1,
       [&](Canvas& canvas, bool whole) {
         clip(canvas, card, whole);
         // Crosses only the straight sides, at 4 and 36, which are whole pixels at this scale, so
         // the cut needs no partly covered pixels.
         canvas.drawRect({0, 20, 40, 1}, Fill(kBlue));
       },
       0},
      {"a divider across, between pixels", 1.5,
       [&](Canvas& canvas, bool whole) {
         // At scale 1.5 the sides fall at 6.75 and 53.25 device pixels, so the divider's ends are
         // partly covered and one offscreen is needed.
         clip(canvas, {{4.5, 4, 31, 32}, BorderRadius::circular(8)}, whole);
         canvas.drawRect({0, 20, 40, 1}, Fill(kBlue));
       },
       1},
      {"inside, then into the corners", 1.5,
       [&](Canvas& canvas, bool whole) {
         clip(canvas, card, whole);
         canvas.drawRect({10, 10, 20, 20}, Fill(kRed));
         // The first draw to reach the corners. The red square before it and the blue one after it
         // must keep their places in the order although the way of drawing changes between them.
         canvas.drawRect({0, 0, 40, 40}, Fill(Color(0x80000000)));
         canvas.drawRect({14, 14, 12, 12}, Fill(kBlue));
       },
       1},
      {"nested, the inner one reaching its corners", 1,
       [&](Canvas& canvas, bool whole) {
         clip(canvas, {{2, 2, 36, 36}, BorderRadius::circular(6)}, whole);
         canvas.drawRect({8, 8, 4, 4}, Fill(kRed));
         canvas.save();
         canvas.translate(8, 8);
         clip(canvas, {{0, 0, 24, 24}, BorderRadius::circular(6)}, whole);
         // Fills the inner clip to its corners, which costs the one offscreen. The outer clip's
         // corners are not reached, so it adds none.
         canvas.drawRect({0, 0, 24, 24}, Fill(kBlue));
         canvas.restore();
         // Drawn under the outer clip alone, over the inner clip's bottom-right corner at (32,
         // 32), so the inner clip's content must already be on the picture.
         canvas.drawRect({30, 30, 3, 3}, Fill(kRed));
       },
       1},
      {"a faded layer inside", 1.5,
       [&](Canvas& canvas, bool whole) {
         clip(canvas, card, whole);
         // The same square without a layer costs no offscreen in the first case; with the layer
         // around it two are expected.
         canvas.saveLayer(0.5);
         canvas.drawRect({10, 10, 20, 20}, Fill(kBlack));
         canvas.restore();
       },
       2},
      {"a label scaled to fit its own clip", 1.5,
       [&](Canvas& canvas, bool whole) {
         clip(canvas, {{1, 1, 38, 38}, BorderRadius::circular(6)}, whole);
         canvas.drawRect({8, 8, 24, 24}, Fill(kRed));
         canvas.save();
         canvas.translate(12, 14.24);
         // Together with the move to 14.24 this puts the label's clip between device pixels (14.24
         // * 1.5 = 21.36). That clip is a rectangle clear of the rounded corners, so no offscreen
         // is expected.
         canvas.scale(0.973, 0.973);
         canvas.clipRect({0, 0, 20, 12});
         TextStyle style;
         style.fontSize = 8;
         style.color = kWhite;
         canvas.drawText(layoutText(DWriteTextShaper::shared(), "Wix", style, 60), {0, 0});
         canvas.restore();
       },
       0},
      {"a right-aligned label whose end reaches a corner", 1.5,
       [&](Canvas& canvas, bool whole) {
         clip(canvas, card, whole);
         TextStyle style;
         style.fontSize = 5;
         style.color = kBlue;
         TextLayout label = layoutText(DWriteTextShaper::shared(), "x", style, 60);
         label.align = TextAlign::right;
         // The line ends at 18 within the paragraph, and drawn at x 18 it ends at 36, the card's
         // right edge, by the top corner. Bounds taken from the layout's size alone would start at
         // 18 and miss that corner.
         label.lines.front().left = 18 - label.size.width;  // as a paragraph 18 wide places it
         canvas.drawText(label, {18, 4});  // the text's own box: clear of the corners
       },
       1},
      {"wholly outside the clip: not drawn", 1,
       [&](Canvas& canvas, bool whole) {
         clip(canvas, card, whole);
         canvas.drawRect({10, 10, 20, 20}, Fill(kRed));
         // Starts at 45, past the clip's right edge at 36. Its height spans the corners' rows, but
         // nothing of it is kept, so it may not cause an offscreen.
         canvas.drawRect({45, 0, 10, 40}, Fill(kBlue));
       },
       0},
      {"a rectangle clip within keeps it from the corners", 1.5,
       [&](Canvas& canvas, bool whole) {
         clip(canvas, card, whole);
         canvas.save();
         // What counts is the part left after this clip, 10 to 30, not the rectangle's full 0 to
         // 40, which would cover the corners.
         canvas.clipRect({10, 10, 20, 20});
         canvas.drawRect({0, 0, 40, 40}, Fill(kRed));
         canvas.restore();
       },
       0},
  };
  for (const auto& c : cases) {
    int offscreens[2] = {};
    auto picture = [&](bool whole) {
      const std::string name = std::string("rounded-clip-") + c.name + (whole ? "-whole" : "");
      const std::filesystem::path file = testing::OutputFolder("canvas") / (name + ".png");
      std::string error;
      EXPECT_TRUE(RenderCanvasToPng(
          [&](Canvas& canvas) {
            // The scene sits in its own save and restore, so its rounded clip has ended before the
            // offscreens are counted.
            canvas.save();
            c.paint(canvas, whole);
            canvas.restore();
            offscreens[whole] = dynamic_cast<D2DCanvas&>(canvas).offscreensDrawn();
          },
          {40, 40}, c.scale, file.wstring(), &error))
          << error;
      return testing::ReadPng(file);
    };
    const auto deferred = picture(false), whole = picture(true);
    ASSERT_TRUE(deferred && whole) << c.name;
    EXPECT_TRUE(deferred->rgba == whole->rgba) << c.name;
    // Where native layers work the count is not checked, only that the two pictures match.
    if (!D2DCanvas::nativeLayersWork()) EXPECT_EQ(offscreens[0], c.offscreens) << c.name;
  }
}

TEST_F(D2DCanvasTest, TextIsDrawnInItsLayoutBox) {
  const struct {
    const char* name;
    std::string text;
    int weight;
    bool italic;
  } cases[] = {
      {"latin", "Wix", 400, false},
      {"cyrillic-bold", "Жил", 700, false},
      {"emoji-italic", "ok \u2705\U0001F600", 400, true},
  };
  for (const auto& c : cases) {
    TextStyle style;
    style.fontSize = 14;
    style.color = kBlack;
    style.fontWeight = c.weight;
    style.italic = c.italic;
    // The width limit of 60 is what the 64-wide picture leaves to the right of the text's start at
    // 4.
    TextLayout layout = layoutText(DWriteTextShaper::shared(), c.text, style, 60);
    const std::filesystem::path file = testing::OutputFolder("canvas") / ("text-" + std::string(c.name) + ".png");
    std::string error;
    ASSERT_TRUE(RenderCanvasToPng([&](Canvas& canvas) { canvas.drawText(layout, {4, 20}); }, {64, 40}, 1,
                                  file.wstring(), &error))
        << c.name << ": " << error;
    auto image = testing::ReadPng(file);
    ASSERT_TRUE(image) << c.name;
    // Two units of margin on the left and a little more on the right take in glyphs that lean out
    // of their box, as italic ones can.
    const int inside = testing::PixelsUnlike(*image, 2, 20, 6 + int(layout.size.width) + 1,
                                             20 + int(layout.size.height) + 1, kWhite);
    // Stops at row 18, two rows above the text's top at 20, so slight ink just over the box is
    // tolerated but a line drawn too high is not.
    const int outside = testing::PixelsUnlike(*image, 0, 0, 64, 18, kWhite);
    EXPECT_GT(inside, 10) << c.name;
    EXPECT_EQ(outside, 0) << c.name;
  }
}

}  // namespace
}  // namespace toolkit::windows

namespace toolkit::windows {
namespace {

TEST(D2DBitmapCacheTest, PixelsAreUploadedOnceAndForgottenWhenFreed) {
  ComPtr<IWICBitmap> bitmap;
  ComPtr<ID2D1RenderTarget> target;
  // Direct2D needs a premultiplied format for a target with alpha, hence PBGRA.
  ASSERT_TRUE(SUCCEEDED(WicFactory()->CreateBitmap(16, 16, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap)));
  ASSERT_TRUE(SUCCEEDED(D2DFactory()->CreateWicBitmapRenderTarget(bitmap.Get(), D2D1::RenderTargetProperties(), &target)));
  D2DBitmapCache cache;
  auto first = TestImage();
  ID2D1Bitmap* uploaded = cache.bitmapFor(target.Get(), first);
  ASSERT_NE(uploaded, nullptr);
  // The same pixels must give the same bitmap object, not a second upload.
  EXPECT_EQ(cache.bitmapFor(target.Get(), first), uploaded);
  EXPECT_EQ(cache.size(), 1u);
  // Drops the test's only reference. The cache may not count as an owner, or these pixels would
  // never be freed and the size below would be 2.
  first.reset();
  auto second = TestImage();
  EXPECT_NE(cache.bitmapFor(target.Get(), second), nullptr);
  EXPECT_EQ(cache.size(), 1u);  // the freed pixels' bitmap is gone

  auto broken = std::make_shared<ImagePixels>();
  broken->width = 100;
  broken->height = 100;
  // A 100 by 100 image needs 40000 bytes. The cache must refuse it with null instead of reading
  // past the 16 it has.
  broken->rgba.resize(16);  // fewer bytes than the size says
  auto empty = std::make_shared<ImagePixels>();
  EXPECT_EQ(cache.bitmapFor(target.Get(), broken), nullptr);
  EXPECT_EQ(cache.bitmapFor(target.Get(), empty), nullptr);
  EXPECT_EQ(cache.bitmapFor(target.Get(), nullptr), nullptr);
}

}  // namespace
}  // namespace toolkit::windows
