/*
 * Turns a frame's damage into rectangles of device pixels and runs the paint callback once for
 * each, into a pixmap that keeps its pixels between frames. The first draw covers the whole pixmap
 * whatever the damage says, since nothing has been painted there yet.
 */
#include "toolkit/testing/software_window.h"

#include <algorithm>
#include <cmath>

#include "toolkit/raster/int_rect.h"
#include "toolkit/raster/software_canvas.h"

namespace toolkit::testing {

SoftwareWindow::SoftwareWindow(Size logical, double scale, std::uint32_t background)
    : scale_(scale), background_(background) {
  frame_.reset(int(std::ceil(logical.width * scale)), int(std::ceil(logical.height * scale)), background);
}

void SoftwareWindow::draw(const FrameDamage& damage, const WidgetsBinding::FramePaint& paint) {
  std::vector<raster::IntRect> areas;
  if (damage.isWhole() || !drawn_) {
    areas.push_back({0, 0, frame_.width, frame_.height});
  } else {
    for (const Rect& a : damage.areas()) {
      const raster::IntRect r = raster::IntRect::redrawnFor(a, scale_, frame_.width, frame_.height);
      // With no area left, paint is not called and the pixels stay as they were.
      if (!r.empty()) areas.push_back(r);
    }
  }
  for (const raster::IntRect& area : areas) {
    for (int y = area.top; y < area.bottom; ++y) std::fill(frame_.row(y) + area.left, frame_.row(y) + area.right, background_);
    raster::SoftwareCanvas canvas(frame_, scale_, cache_, &glyphs_);
    canvas.setDrawnArea({area.left / scale_, area.top / scale_, area.width() / scale_, area.height() / scale_});
    paint(canvas);
    canvas.finish();
    // Counted per area, so pixels where two areas overlap count twice.
    pixelsDrawn_ += (long long)area.width() * area.height();
  }
  drawn_ = true;
}

}  // namespace toolkit::testing
