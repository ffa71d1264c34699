// Strokes: pieces that overlap neither double nor cancel, miter joins up to the limit and bevels
// past it.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/toolkit/raster/raster_test_support.h"
#include "toolkit/raster/software_canvas.h"

namespace toolkit::raster {
namespace {

using testing::alphaAt;
using testing::ink;
using testing::stroke;

Pixmap drawn(const Path& path, const Paint& paint, int side = 40) {
  Pixmap pixmap(side, side);
  RasterCache cache;
  SoftwareCanvas(pixmap, 1, cache).drawPath(path, paint);
  return pixmap;
}

TEST(SoftwareStroke, CrossingAndFoldedPiecesNeitherDoubleNorCancel) {
  const Paint half = stroke(4, StrokeCap::butt, Color(0x80000000));
  Path cross;  // two diagonals drawn as one figure, crossing at (20, 20)
  cross.moveTo(5, 5).lineTo(35, 35).lineTo(35, 5).lineTo(5, 35);
  Path folded;  // a spike folding back onto itself
  folded.moveTo(5, 20).lineTo(35, 20).lineTo(15, 20.01);
  for (const Path* path : {&cross, &folded}) {
    const Pixmap pixmap = drawn(*path, half);
    const int single = alphaAt(pixmap, 10, path == &cross ? 10 : 20);
    EXPECT_EQ(single, 128);
    EXPECT_EQ(alphaAt(pixmap, 20, 20), single) << (path == &cross ? "cross" : "fold");
    EXPECT_EQ(alphaAt(pixmap, 30, 20), path == &cross ? 0 : single);
  }
}

TEST(SoftwareStroke, JoinsAreMiteredWithinTheLimitAndBevelledPastIt) {
  Path corner;  // a right angle: its miter fills the outer 2 x 2 square
  corner.moveTo(5, 10).lineTo(25, 10).lineTo(25, 30);
  const Pixmap right = drawn(corner, stroke(4));
  EXPECT_NEAR(ink(right), 20 * 4 + 4 * 20 - 2 * 2 + 2 * 2, 1e-3);
  EXPECT_EQ(alphaAt(right, 26, 8), 255);

  Path spike;  // a turn of about 175 degrees: its miter would reach 23 half widths
  spike.moveTo(5, 20).lineTo(30, 20).lineTo(5, 22.2);
  const Pixmap sharp = drawn(spike, stroke(4));
  EXPECT_EQ(alphaAt(sharp, 29, 19), 255);
  EXPECT_EQ(alphaAt(sharp, 32, 20), 0);  // on the way to where the miter's tip would be
}

TEST(SoftwareStroke, ClosedFiguresJoinAtTheirStartAndOpenOnesTakeCaps) {
  Path closed;
  closed.moveTo(10, 10).lineTo(30, 10).lineTo(30, 30).lineTo(10, 30).close();
  Path open;
  open.moveTo(10, 10).lineTo(30, 10).lineTo(30, 30).lineTo(10, 30).lineTo(10, 10);
  const Pixmap joined = drawn(closed, stroke(4));
  const Pixmap capped = drawn(open, stroke(4));
  EXPECT_NEAR(ink(joined), 24 * 24 - 16 * 16, 1e-3);
  EXPECT_EQ(alphaAt(joined, 8, 8), 255);
  EXPECT_EQ(alphaAt(capped, 8, 8), 0);  // butt ends meet without a join
}

}  // namespace
}  // namespace toolkit::raster
