// Clips (rectangles keep the pixels whose centres they hold, rounded ones antialias their edge,
// both nest and intersect) and layers (drawn at their opacity, and shown so while open).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/toolkit/raster/raster_test_support.h"
#include "toolkit/raster/software_canvas.h"

namespace toolkit::raster {
namespace {

using testing::alphaAt;
using testing::fill;
using testing::ink;

// A column is kept when its centre, x + 0.5, lies inside the scaled clip. The first clip runs from
// 2.4 to 7.6 and so holds the centres 2.5 to 7.5, columns 2 to 7. The third runs from 3 to 10.5 in
// device pixels: column 10 has its centre exactly on the right edge and is left out, so that edge
// is exclusive.
TEST(SoftwareClip, RectClipsKeepThePixelsWhoseCentresTheyHold) {
  struct Case {
    double scale;
    Rect clip;
    int first, last;  // the columns kept, in device pixels
  };
  for (const Case& c : {Case{1, {2.4, 0, 5.2, 10}, 2, 7}, Case{1, {2.6, 0, 4.8, 10}, 3, 6},
                        Case{1.5, {2, 0, 5, 10}, 3, 9}, Case{1.5, {2.4, 0, 5, 10}, 4, 10}}) {
    Pixmap pixmap(20, 20);
    RasterCache cache;
    SoftwareCanvas canvas(pixmap, c.scale, cache);
    canvas.clipRect(c.clip);
    canvas.drawRect({0, 0, 12, 12}, fill());
    for (int x = 0; x < 14; ++x) {
      EXPECT_EQ(alphaAt(pixmap, x, 5), x >= c.first && x <= c.last ? 255 : 0) << c.scale << " column " << x;
    }
  }
}

TEST(SoftwareClip, RoundedClipsAntialiasTheirEdgeAndNestWithRectClips) {
  Pixmap pixmap(40, 40);
  RasterCache cache;
  SoftwareCanvas canvas(pixmap, 1, cache);
  canvas.save();
  canvas.clipRRect({{5, 5.5, 20, 20}, BorderRadius::circular(10)});  // a disc
  // A second save lets the first restore drop the rectangle alone and leave the rounded clip
  // standing.
  canvas.save();
  // Column 15 has its centre at 15.5, past 15.3, so the cut falls at x = 15, straight through the
  // disc's centre, and leaves exactly half its area.
  canvas.clipRect({0, 0, 15.3, 40});  // its left half: the pixels left of 15
  canvas.drawRect({0, 0, 40, 40}, fill());
  canvas.restore();
  const double half = std::numbers::pi * 100 / 2;
  EXPECT_NEAR(ink(pixmap), half, 0.01 * half);
  int partial = 0;
  // Counts the pixels that are neither empty nor full; a clip with a hard edge would leave none
  // along the arc.
  for (std::uint32_t p : pixmap.pixels) partial += (p >> 24) > 0 && (p >> 24) < 255;
  EXPECT_GT(partial, 20);
  EXPECT_EQ(alphaAt(pixmap, 20, 15), 0);  // cut by the rect clip, which the restore took away
  canvas.drawRect({0, 0, 40, 40}, fill());
  EXPECT_EQ(alphaAt(pixmap, 20, 15), 255);
  EXPECT_EQ(alphaAt(pixmap, 30, 15), 0);  // outside the disc
  canvas.restore();
  // With both clips gone, a pixel outside the disc can be drawn again.
  canvas.drawRect({30, 14, 2, 2}, fill());
  EXPECT_EQ(alphaAt(pixmap, 30, 15), 255);
}

TEST(SoftwareClip, AShapeUnderARoundedClipKeepsItsOwnOutline) {
  // The clip's mask is made when the first drawing that needs it is under way.
  Pixmap pixmap(30, 30);
  RasterCache cache;
  SoftwareCanvas canvas(pixmap, 1, cache);
  canvas.clipRRect({{5, 5, 20, 20}, BorderRadius::circular(10)});
  // The circle lies wholly inside the clip's disc, radius 6 against 10 about the same centre, so
  // the clip must take nothing away. If making the mask disturbed the circle's coverage, the ink
  // would move away from 36 pi, about 113.
  canvas.drawCircle({15, 15}, 6, fill());
  EXPECT_NEAR(ink(pixmap), std::numbers::pi * 36, 0.2);
}

TEST(SoftwareLayer, AClearLayerShowsNothingAndTheDrawingAfterItDoes) {
  Pixmap pixmap(20, 20);
  RasterCache cache;
  SoftwareCanvas canvas(pixmap, 1, cache);
  canvas.saveLayer(0);
  canvas.drawRect({0, 0, 20, 20}, fill());
  canvas.restore();
  // Checked before the next drawing, so that ink from the layer can't be mistaken for ink from the
  // later rectangle.
  EXPECT_EQ(ink(pixmap), 0);
  canvas.drawRect({0, 0, 10, 20}, fill());
  EXPECT_EQ(ink(pixmap), 200);
}

TEST(SoftwareLayer, ALayersOpacityIsTheShapesAlpha) {
  for (double scale : {1.0, 1.5}) {
    // Both start opaque white, so the comparison covers blending with a background and not only
    // the shape's own alpha.
    Pixmap layered(40, 40, 0xFFFFFFFF), direct(40, 40, 0xFFFFFFFF);
    RasterCache cache;
    {
      SoftwareCanvas canvas(layered, scale, cache);
      canvas.clipRRect({{2, 2, 24, 24}, BorderRadius::circular(6)});
      canvas.saveLayer(0.4);
      canvas.drawCircle({14, 14}, 10, fill(Color(0xFFC02060)));
    }  // the layer is composited when the canvas finishes
    {
      SoftwareCanvas canvas(direct, scale, cache);
      canvas.clipRRect({{2, 2, 24, 24}, BorderRadius::circular(6)});
      canvas.drawCircle({14, 14}, 10, fill(Color(0xFFC02060).withOpacity(0.4)));
    }
    for (std::size_t i = 0; i < layered.pixels.size(); ++i) {
      for (int shift : {0, 8, 16, 24}) {
        // One level of difference is allowed for rounding, as the two routes reach the final
        // colour by different steps.
        ASSERT_NEAR(int((layered.pixels[i] >> shift) & 255), int((direct.pixels[i] >> shift) & 255), 1)
            << "pixel " << i << " at scale " << scale;
      }
    }
  }
}

TEST(SoftwareLayer, WhatIsShownWhileLayersAreOpenIsWhatTheirRestoresLeave) {
  Pixmap pixmap(30, 30, 0xFFFFFFFF);
  RasterCache cache;
  SoftwareCanvas canvas(pixmap, 1, cache);
  canvas.drawRect({0, 0, 30, 10}, fill(Color(0xFF2040A0)));
  canvas.saveLayer(0.5);
  // The colours overlap in part, so the pixels include each layer alone, both together and the
  // bare background. The inner layer's green reaches the surface at 0.5 * 0.5 = 0.25.
  canvas.drawRect({0, 0, 20, 20}, fill(Color(0xFFC02060)));
  canvas.saveLayer(0.5);
  canvas.drawRect({10, 0, 20, 30}, fill(Color(0xFF20A040)));
  const IntRect box{0, 0, 30, 30};
  std::vector<std::uint32_t> shown;
  // Read while both layers are still open; the two restores below then composite them for real,
  // inner first, and give the pixels to compare with.
  canvas.readShown(box, shown);
  canvas.restore();
  canvas.restore();
  ASSERT_EQ(shown.size(), pixmap.pixels.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (int shift : {0, 8, 16, 24}) {
      ASSERT_NEAR(int((shown[i] >> shift) & 255), int((pixmap.pixels[i] >> shift) & 255), 1) << "pixel " << i;
    }
  }
  std::vector<std::uint32_t> edge;
  // The box starts on the 30 pixel surface and ends beyond it: its first pixel is real, and its
  // last must come back as 0.
  canvas.readShown({25, 25, 35, 35}, edge);
  EXPECT_EQ(edge[0], pixmap.at(25, 25));
  EXPECT_EQ(edge.back(), 0u) << "off the surface";
}

}  // namespace
}  // namespace toolkit::raster
