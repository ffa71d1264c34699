// The record of a frame's texts and the checks over it, on the software canvas with box glyphs:
// a text cut by a clip its painters declared passes, one cut by the canvas on its own is named
// with what it lacks; contrast is reckoned against what the frame showed beneath each text.
#include "toolkit/testing/text_checks.h"

#include <gtest/gtest.h>

#include "toolkit/material/colors.h"
#include "toolkit/raster/software_canvas.h"
#include "toolkit/testing/box_glyph_source.h"
#include "toolkit/testing/fixed_text_shaper.h"
#include "toolkit/testing/text_run_recorder.h"

namespace toolkit {
namespace {

constexpr Color kWhite(0xFFFFFFFF);
constexpr Color kBlack(0xFF000000);

// A canvas that, like a faulty one, draws a text only over its left `keep` logical pixels
// without any clip being declared.
class CuttingCanvas : public raster::SoftwareCanvas {
 public:
  using SoftwareCanvas::SoftwareCanvas;
  double keep = 1e9;
  // The clip is set through the base class, inside the canvas that the recorder wraps, so the
  // recorder sees a text drawn but no clip declared. It runs from the text's left edge for `keep`,
  // and is tall enough to cut nothing off these texts above or below.
  void drawText(const TextLayout& layout, Offset topLeft) override {
    SoftwareCanvas::save();
    SoftwareCanvas::clipRect({topLeft.dx, topLeft.dy - 100, keep, 1000});
    SoftwareCanvas::drawText(layout, topLeft);
    SoftwareCanvas::restore();
  }
};

class RecordedFrame : public ::testing::Test {
 protected:
  RecordedFrame() { TextShaper::setCurrent(&shaper); }
  // The shaper is a member and ends with the fixture, so the global pointer to it has to be
  // cleared.
  ~RecordedFrame() override { TextShaper::setCurrent(nullptr); }

  // With the fixed shaper a character is as wide as the font size: "Faint" at 10 is 50 wide, "Big"
  // at 18 is 54. The limit of 1000 keeps these short texts on one line.
  TextLayout text(const std::string& s, Color color = kBlack, double size = 10, int weight = 400) {
    TextStyle style;
    style.fontSize = size;
    style.fontWeight = weight;
    style.color = color;
    return layoutText(shaper, s, style, 1000);
  }
  // Draws `paint` on a white surface of 200 × 100 logical pixels, the canvas cutting texts at
  // `keep`; the texts drawn.
  std::vector<TextRun> record(const std::function<void(Canvas&)>& paint, double scale = 1, double keep = 1e9) {
    raster::Pixmap pixels(int(200 * scale), int(100 * scale), 0xFFFFFFFF);
    raster::RasterCache cache;
    CuttingCanvas canvas(pixels, scale, cache, &glyphs);
    canvas.keep = keep;
    // Painting goes through the recorder, which passes it on to the canvas. Its area is in device
    // pixels: 300 by 150 at a scale of 1.5.
    TextRunRecorder recorder(canvas, glyphs, scale, {0, 0, pixels.width, pixels.height});
    paint(recorder);
    return recorder.runs();
  }

  FixedAdvanceTextShaper shaper;
  BoxGlyphSource glyphs;
};

TEST_F(RecordedFrame, TextsCutOnlyWhereTheirPaintersDeclaredItAreWhole) {
  struct Case {
    const char* what;
    std::function<void(Canvas&)> paint;
  };
  // Ink may be absent for a reason the check has to allow: a declared clip, the surface's edge
  // (the text at 170,95 would run to 240,105), a layer that shows nothing, or a ground of the
  // text's own colour, where drawing changes no pixel.
  const Case cases[] = {
      {"drawn as it is", [&](Canvas& c) { c.drawText(text("Welcome"), {10, 10}); }},
      {"moved and scaled", [&](Canvas& c) {
         c.translate(20, 5);
         c.scale(2, 2);
         c.drawText(text("Welcome"), {10, 10});
       }},
      {"a clip cuts it", [&](Canvas& c) {
         c.save();
         c.clipRect({0, 0, 40, 100});
         c.drawText(text("Welcome"), {10, 10});
         c.restore();
       }},
      {"a rounded clip cuts it", [&](Canvas& c) {
         c.save();
         c.clipRRect({{0, 0, 45, 30}, BorderRadius::circular(12)});
         c.drawText(text("Welcome"), {10, 10});
         c.restore();
       }},
      {"partly off the surface", [&](Canvas& c) { c.drawText(text("Welcome"), {170, 95}); }},
      {"in a faded layer", [&](Canvas& c) {
         c.saveLayer(0.5);
         c.drawRect({0, 0, 200, 100}, Paint{.color = Color(0xFF2040A0)});
         c.drawText(text("Welcome", kWhite), {10, 10});
         c.restore();
       }},
      {"in a layer of no opacity", [&](Canvas& c) {
         c.saveLayer(0);
         c.drawText(text("Welcome"), {10, 10});
         c.restore();
       }},
      {"over a text of its own colour", [&](Canvas& c) {
         c.drawRect({0, 0, 200, 100}, Paint{.color = kBlack});
         c.drawText(text("Welcome"), {10, 10});
       }},
  };
  // At 1.5 an edge can fall inside a pixel: the rounded clip's right side at 45 lands on 67.5.
  for (double scale : {1.0, 1.5}) {
    for (const Case& c : cases) {
      EXPECT_EQ(textsNotDrawnWhole(record(c.paint, scale)), std::vector<std::string>{}) << c.what << " at " << scale;
    }
  }
}

// The canvas stops at 10 + 25 = 35, halfway through the "l" that spans 30 to 40, so the missing
// part starts with that letter. A glyph's ink is 10 by 8 and the space has none: half the "l" is
// 40 pixels and the eight letters after it 640, together 680. At 1.5 a glyph is 15 by 12; the cut
// falls at 52.5 and the pixel column it crosses counts as missing, which gives 8 × 12 + 8 × 180 =
// 1536.
TEST_F(RecordedFrame, ATextTheCanvasCutsOnItsOwnIsNamedWithWhatItLacks) {
  for (double scale : {1.0, 1.5}) {
    const std::vector<std::string> found =
        textsNotDrawnWhole(record([&](Canvas& c) { c.drawText(text("Welcome home"), {10, 20}); }, scale, 25));
    ASSERT_EQ(found.size(), 1u) << scale;
    EXPECT_EQ(found[0].substr(0, found[0].find(" pixels")),
              "text \"Welcome home\" at 10,20 120\u00D710 is cut where no clip is declared: ink is missing from \"lcome home\" (" +
                  std::to_string(scale == 1 ? 680 : 1536))
        << found[0];
    EXPECT_NE(found[0].find("pixels within 35,20 95\u00D78)"), std::string::npos) << found[0];
  }
}

TEST_F(RecordedFrame, TheCanvasCuttingInsideADeclaredClipIsStillNamed) {
  const std::vector<std::string> found = textsNotDrawnWhole(record(
      [&](Canvas& c) {
        // The declared clip ends at 60 and the canvas stops at 30, so only the ink from 30 to 60
        // is missed: "lco". The "me" beyond is cut by the clip and is not named.
        c.clipRect({0, 0, 60, 100});
        c.drawText(text("Welcome"), {10, 10});
      },
      1, 20));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("ink is missing from \"lco\""), std::string::npos) << found[0];
}

TEST(ContrastRatio, KnownPairs) {
  struct Case {
    Color a, b;
    double ratio;
  };
  const Case cases[] = {
      {kBlack, kWhite, 21.0},
      {kWhite, kWhite, 1.0},
      {Color(0xFF34C759), kWhite, 2.22},
      {Color(0xFF9E9E9E), kWhite, 2.68},
      {Color(0xFF767676), kWhite, 4.54},
      {Color(0xFFFF4FA3), kWhite, 3.04},
      {Color(0x80000000), kWhite, 4.00},  // half black over white: #7F7F7F
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01) << std::hex << c.a.argb << " on " << c.b.argb;
    // Swapping is checked for opaque pairs only: a translucent first colour is blended over the
    // second before the ratio is taken, so there the order matters.
    if (c.a.alpha() == 255) EXPECT_NEAR(contrastRatio(c.b, c.a), c.ratio, 0.01) << "either way";
  }
}

TEST(ContrastRatio, LargeTextNeedsLess) {
  struct Case {
    double size;
    int weight;
    double needed;
  };
  // Both limits are inclusive: 18 is large at weight 400, and 14 is large at 700. Below them, as
  // with 17.5 at 600 or 13 at 700, the full 4.5 is needed.
  const Case cases[] = {{14, 400, 4.5}, {17.5, 600, 4.5}, {18, 400, 3}, {13, 700, 4.5}, {14, 700, 3}, {22, 800, 3}};
  for (const Case& c : cases) {
    TextStyle style;
    style.fontSize = c.size;
    style.fontWeight = c.weight;
    EXPECT_EQ(requiredContrast(style), c.needed) << c.size << " px, weight " << c.weight;
  }
}

TEST_F(RecordedFrame, ContrastIsReckonedAgainstWhatLiesBeneathEachText) {
  const Color grey(0xFF9E9E9E), darkGrey(0xFF767676), pink(0xFFFF4FA3);
  struct Case {
    const char* what;
    std::function<void(Canvas&)> paint;
    std::vector<std::string> found;
  };
  // The message cuts the ratio instead of rounding it: grey on white is about 2.679 and reads
  // 2.67.
  const Case cases[] = {
      {"dark grey on white", [&](Canvas& c) { c.drawText(text("Fine", darkGrey), {10, 10}); }, {}},
      {"grey on white",
       [&](Canvas& c) { c.drawText(text("Faint", grey), {10, 10}); },
       {"text \"Faint\" at 10,10 50\u00D710 (10 px, #9E9E9E) is 2.67:1 on #FFFFFF (100% of its ink); it needs 4.50:1"}},
      {"grey, large",
       [&](Canvas& c) { c.drawText(text("Big", grey, 18), {10, 10}); },
       {"text \"Big\" at 10,10 54\u00D718 (18 px, #9E9E9E) is 2.67:1 on #FFFFFF (100% of its ink); it needs 3.00:1"}},
      {"white on pink, large and bold",
       [&](Canvas& c) {
         c.drawRect({0, 0, 200, 100}, Paint{.color = pink});
         c.drawText(text("Go", kWhite, 14, 700), {10, 10});
       },
       {}},
      {"white on pink",
       [&](Canvas& c) {
         c.drawRect({0, 0, 200, 100}, Paint{.color = pink});
         c.drawText(text("Go", kWhite), {10, 10});
       },
       {"text \"Go\" at 10,10 20\u00D710 (10 px, #FFFFFF) is 3.04:1 on #FF4FA3 (100% of its ink); it needs 4.50:1"}},
      {"black in a layer at a third",
       [&](Canvas& c) {
         // The layer's opacity counts: black at 0.3 over white shows as about #B2B2B2, which gives
         // 2.12 instead of 21. The message still names the colour the text was drawn with.
         c.saveLayer(0.3);
         c.drawText(text("Ghost"), {10, 10});
         c.restore();
       },
       {"text \"Ghost\" at 10,10 50\u00D710 (10 px, #000000) is 2.12:1 on #FFFFFF (100% of its ink); it needs 4.50:1"}},
      {"black over a dark stripe through a sixteenth of it",
       [&](Canvas& c) {
         // At size 20 the ink is 16 rows high, from 6 to 22, and the stripe takes one of them. So
         // small a share of poor contrast is let pass.
         c.drawRect({0, 10, 200, 1}, Paint{.color = Color(0xFF202020)});
         c.drawText(text("Striped", kBlack, 20), {10, 6});
       },
       {}},
      {"black half on black",
       [&](Canvas& c) {
         // The seven letters carry 70 of ink width, the space none. The black ground ends at 45
         // and lies under 35 of that, hence 50%.
         c.drawRect({0, 0, 45, 100}, Paint{.color = kBlack});
         c.drawText(text("Half way"), {10, 10});
       },
       {"text \"Half way\" at 10,10 80\u00D710 (10 px, #000000) is 1.00:1 on #000000 (50% of its ink); it needs 4.50:1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(textsWithLowContrast(record(c.paint)), c.found) << c.what;
}

TEST_F(RecordedFrame, ExceptionsAndInactiveControlsAreLeftOut) {
  const Color grey(0xFF9E9E9E), pink(0xFFFF4FA3), peach(0xFFFFB38A);
  const std::vector<TextRun> runs = record([&](Canvas& c) {
    c.drawText(text("Faint", grey), {10, 10});
    // The ground is a blend of the two colours, equal to neither, so only an exception that allows
    // blends can cover the text on it.
    c.drawRect({0, 40, 200, 20}, Paint{.color = Color::lerp(pink, peach, 0.4)});
    c.drawText(text("Blend", kWhite), {10, 44});
  });
  const ContrastException brand{kWhite, {pink, peach}, true, "the brand's gradient"};
  const ContrastException greyOnWhite{grey, {kWhite}, false, "named"};
  EXPECT_EQ(textsWithLowContrast(runs).size(), 2u);
  EXPECT_EQ(textsWithLowContrast(runs, std::vector{brand, greyOnWhite}), std::vector<std::string>{});
  const std::vector<std::string> onlyEnds = textsWithLowContrast(
      runs, std::vector{ContrastException{kWhite, {pink, peach}, false, "the ends alone"}, greyOnWhite});
  ASSERT_EQ(onlyEnds.size(), 1u) << "a blend is not an end";
  EXPECT_NE(onlyEnds[0].find("\"Blend\""), std::string::npos);
  // The box holds the grey text, at 10,10 and 50 by 10, but not the one at 44. The grey text's own
  // exception is left out of this call, so only the box can excuse it.
  const std::vector<Rect> inactive{{0, 0, 100, 30}};
  EXPECT_EQ(textsWithLowContrast(runs, std::vector{brand}, inactive), std::vector<std::string>{})
      << "the grey text lies in an inactive control";
}

TEST(ContrastException, TakesItsColoursAndWithBlendsWhatLiesBetweenThem) {
  const Color pink(0xFFFF4FA3), peach(0xFFFFB38A);
  const ContrastException gradient{kWhite, {pink, peach}, true, ""};
  struct Case {
    Color text, beneath;
    bool taken;
  };
  // The tolerance is narrow: #FF4FA5 is 2 off pink in blue and is taken. #FF5FA3 has gone 16 of
  // the 100 steps in green towards peach, where blue should have dropped by 4 to #9F, and is
  // refused.
  const Case cases[] = {
      {kWhite, pink, true},
      {kWhite, peach, true},
      {kWhite, Color::lerp(pink, peach, 0.3), true},
      {kWhite, Color(0xFFFF4FA5), true},   // rounding
      {kWhite, Color(0xFFFF5FA3), false},  // off the gradient
      {kWhite, kWhite, false},
      {kBlack, pink, false},  // another text colour
  };
  for (const Case& c : cases) {
    EXPECT_EQ(excepts(gradient, c.text, c.beneath), c.taken) << std::hex << c.text.argb << " on " << c.beneath.argb;
  }
}

}  // namespace
}  // namespace toolkit
