// Frames drawn as the window's software path draws them, for host tests and benchmarks: the first
// frame whole, then each damaged area (out to whole device pixels and one more) cleared to the
// background and drawn on its own by the software canvas into one kept pixmap, with one raster
// cache kept across frames. Text is drawn as the host's glyph boxes.
#pragma once

#include <vector>

#include "toolkit/raster/pixmap.h"
#include "toolkit/raster/raster_cache.h"
#include "toolkit/rendering/frame_damage.h"
#include "toolkit/testing/box_glyph_source.h"
#include "toolkit/widgets/binding.h"

namespace toolkit::testing {

class SoftwareWindow {
 public:
  SoftwareWindow(Size logical, double scale, std::uint32_t background = 0xFFFFFFFFu);

  // One frame: all of it when `damage` is whole or nothing was drawn yet, else its areas.
  void draw(const FrameDamage& damage, const WidgetsBinding::FramePaint& paint);

  const raster::Pixmap& pixels() const { return frame_; }
  const raster::RasterCache& cache() const { return cache_; }
  // Device pixels drawn so far.
  long long pixelsDrawn() const { return pixelsDrawn_; }

 private:
  double scale_;
  std::uint32_t background_;
  raster::Pixmap frame_;
  raster::RasterCache cache_;
  BoxGlyphSource glyphs_;
  bool drawn_ = false;
  long long pixelsDrawn_ = 0;
};

}  // namespace toolkit::testing
