// Recordings drawn again from their kept pixels: a scrolling name's text, moved by whole device
// pixels under the clip of its box, draws what drawing it anew there draws, pixel for pixel;
// another recording, scale, fraction of a pixel or colour beneath is drawn anew, and over more
// than one colour it is drawn call by call; the kept pixels stay within their budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/toolkit/raster/raster_test_support.h"
#include "toolkit/raster/kept_pictures.h"
#include "toolkit/raster/software_canvas.h"
#include "toolkit/rendering/picture.h"
#include "toolkit/rendering/picture_playback.h"
#include "toolkit/testing/box_glyph_source.h"
#include "toolkit/testing/fixed_text_shaper.h"

namespace toolkit::raster {
namespace {

using testing::fill;

constexpr std::uint32_t kBackground = 0xFFFDF3F8;
const Rect kBox{12.25, 8.5, 70, 16};  // the name's box, at a fraction of a pixel as tiles are

class KeptPicture : public ::testing::Test {
 protected:
  KeptPicture() { TextShaper::setCurrent(&shaper); }
  ~KeptPicture() override { TextShaper::setCurrent(nullptr); }

  // What a scrolling name's text boundary records: the text, a gap and the text again, with a
  // translucent mark that overlaps the glyphs.
  Picture name(Color color = Color(0xFF1C1B1F), const std::string& text = "Frankfurt am Main") {
    TextStyle style;
    style.fontSize = 7;
    style.color = color;
    const TextLayout layout = layoutText(shaper, text, style, 1000);
    PictureRecorder recorder;
    recorder.drawText(layout, {0, 1});
    recorder.drawRRect({{2.5, 3.25, 30, 6}, BorderRadius::circular(3)}, fill(Color(0x66FF3D6E)));
    recorder.drawText(layout, {layout.size.width + 20, 1});
    return recorder.finish();
  }
  // A frame of the name's box at `scroll` device pixels into the text, drawn by a canvas over
  // `cache`, the name's recording played as its boundary plays it.
  Pixmap frame(const Picture& picture, double scale, int scroll, RasterCache& cache, bool keptAllowed = true) {
    Pixmap pixmap(int(100 * scale), int(40 * scale), kBackground);
    SoftwareCanvas canvas(pixmap, scale, cache, &glyphs);
    canvas.drawRect({0, 0, 100, 40}, fill(Color(kBackground)));
    canvas.save();
    canvas.clipRect(kBox);
    const Offset at{kBox.left - scroll / scale, kBox.top};
    if (!keptAllowed || !canvas.drawKeptPicture(picture, at)) {
      canvas.save();
      playPictureAt(picture, canvas, at);
      canvas.restore();
    }
    canvas.restore();
    canvas.finish();
    return pixmap;
  }

  FixedAdvanceTextShaper shaper;
  BoxGlyphSource glyphs;
};

TEST_F(KeptPicture, AMovedNameDrawsWhatItsFreshDrawingDrawsThereAtEveryScale) {
  for (const double scale : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const Picture picture = name();
    RasterCache cache;
    for (int scroll = 0; scroll < 60; scroll += 7) {
      SCOPED_TRACE("scrolled " + std::to_string(scroll));
      const Pixmap moved = frame(picture, scale, scroll, cache);
      RasterCache fresh;
      EXPECT_EQ(moved.pixels, frame(picture, scale, scroll, fresh).pixels) << "as drawn call by call, at once";
      frame(picture, scale, scroll, fresh);
      EXPECT_EQ(moved.pixels, frame(picture, scale, scroll, fresh).pixels) << "as kept by a cache that drew it there";
    }
    EXPECT_EQ(cache.keptPictures.made(), 1) << "kept once, at its second drawing, and drawn from that since";
  }
}

TEST_F(KeptPicture, AnotherRecordingScaleOrFractionOfAPixelIsDrawnAnew) {
  RasterCache cache;
  const Picture dark = name();
  frame(dark, 1.5, 6, cache);
  frame(dark, 1.5, 6, cache);
  ASSERT_EQ(cache.keptPictures.made(), 1);
  struct Case {
    const char* what;
    Picture picture;
    double scale;
    double shift;  // logical pixels, added to the scroll
  };
  const Case cases[] = {
      {"a new colour", name(Color(0xFF0057B8)), 1.5, 0},
      {"a new text", name(Color(0xFF1C1B1F), "Amsterdam Science Park"), 1.5, 0},
      {"a new scale", dark, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Pixmap drawn = frame(c.picture, c.scale, 6, cache);
    frame(c.picture, c.scale, 6, cache);
    const Pixmap again = frame(c.picture, c.scale, 6, cache);
    RasterCache fresh;
    EXPECT_EQ(drawn.pixels, frame(c.picture, c.scale, 6, fresh, false).pixels);
    EXPECT_EQ(again.pixels, drawn.pixels);
  }
  EXPECT_EQ(cache.keptPictures.made(), 4);
  // Half a device pixel over: kept apart, and what it draws there is drawn.
  RasterCache fresh;
  Pixmap direct(150, 60, kBackground);
  for (int round = 0; round < 3; ++round) {
    Pixmap pixmap(150, 60, kBackground);
    SoftwareCanvas canvas(pixmap, 1.5, cache, &glyphs);
    EXPECT_EQ(canvas.drawKeptPicture(dark, {kBox.left + 1 / 3.0, kBox.top}), round > 0) << "round " << round;
  }
  {
    SoftwareCanvas canvas(direct, 1.5, fresh, &glyphs);
    playPictureAt(dark, canvas, {kBox.left + 1 / 3.0, kBox.top});
  }
  Pixmap once(150, 60, kBackground);
  {
    SoftwareCanvas canvas(once, 1.5, cache, &glyphs);
    ASSERT_TRUE(canvas.drawKeptPicture(dark, {kBox.left + 1 / 3.0, kBox.top}));
  }
  EXPECT_EQ(once.pixels, direct.pixels);

  // Over a stripe of another colour it is drawn call by call; over another single colour, kept anew.
  for (const Color beneath : {Color(0xFFE0E0FF), Color(0xFFFFFFFF)}) {
    const bool striped = beneath == Color(0xFFE0E0FF);
    SCOPED_TRACE(striped ? "a stripe beneath" : "white beneath");
    for (int round = 0; round < 3; ++round) {
      Pixmap target(150, 60, 0xFFFFFFFF), expected(150, 60, 0xFFFFFFFF);
      for (Pixmap* p : {&target, &expected}) {
        SoftwareCanvas canvas(*p, 1.5, p == &target ? cache : fresh, &glyphs);
        canvas.drawRect({kBox.left + 20, 0, striped ? 4 : 100, 60}, fill(beneath));
        if (p == &expected) {
          playPictureAt(dark, canvas, {kBox.left, kBox.top});
          continue;
        }
        if (!canvas.drawKeptPicture(dark, {kBox.left, kBox.top})) playPictureAt(dark, canvas, {kBox.left, kBox.top});
      }
      EXPECT_EQ(target.pixels, expected.pixels) << "round " << round;
    }
  }
  EXPECT_EQ(cache.keptPictures.made(), 6) << "white beneath kept; the stripe never";
}

TEST_F(KeptPicture, TheKeptPixelsStayWithinTheirBudgetTheLeastRecentlyDrawnGoingFirst) {
  KeptPictures kept(3 * 100 * 10 * 4, 100 * 10 * 4);
  const KeptPictures::Key keys[] = {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {4, 1, 0, 0}};
  auto keep = [&](const KeptPictures::Key& key) {
    KeptPictures::Kept one;
    one.box = {0, 0, 100, 10};
    one.pixels.reset(100, 10);
    kept.keep(key, std::move(one));
  };
  for (int i = 0; i < 3; ++i) keep(keys[i]);
  ASSERT_NE(kept.find(keys[0]), nullptr);  // drawn again: the second is now the least recent
  keep(keys[3]);
  EXPECT_EQ(kept.count(), 3u);
  EXPECT_LE(kept.bytes(), std::size_t(3 * 100 * 10 * 4));
  EXPECT_EQ(kept.find(keys[1]), nullptr);
  EXPECT_NE(kept.find(keys[0]), nullptr);
  EXPECT_NE(kept.find(keys[3]), nullptr);
  EXPECT_FALSE(kept.fits({0, 0, 101, 10})) << "larger than one may be";
  EXPECT_FALSE(kept.seenBefore(keys[1]));
  EXPECT_TRUE(kept.seenBefore(keys[1]));
}

}  // namespace
}  // namespace toolkit::raster
