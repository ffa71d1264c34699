// A page shaped like a list of servers with long names, for frame tests and measurements: a
// header outside any repaint boundary, then a boundary with tiles (flag, name, latency, a shadow;
// the first under a rounded clip, another faded), the first tile's name scrolling in a boundary
// of its own and a faded turning ring in another.
#pragma once

#include <functional>

#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit::testing_page {

class ScrollingNamesPage {
 public:
  static constexpr double kHeaderHeight = 64;
  static constexpr int kTiles = 9;
  static constexpr double kTileHeight = 56;

  WidgetRef build();
  // The scrolling name moves on by `dx` logical pixels, as one step of its scroll does.
  void scrollName(double dx);
  // The ring turns on by a step.
  void turnRing();
  // What a change outside every boundary looks like: the header's title changes.
  void retitle();
  // The room of the scrolling name (in its tile, between flag and latency) on a page this wide.
  static Rect nameArea(double pageWidth);

 private:
  ScrollController name_;
  StateSetter ring_;
  StateSetter header_;
  int turns_ = 0;
  int titles_ = 0;
};

}  // namespace toolkit::testing_page
