#pragma once

#include <memory>

#include "toolkit/async/timer.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {

inline constexpr Duration kScrollbarHideDelay{600};

struct ScrollbarOptions {
  bool thumbVisibility = false;  // true: shown whenever the content can scroll; false: while scrolling
  double thickness = 8;
  double margin = 2;  // between the thumb and the edge it runs along
  double minThumbLength = 18;
  Color color = Color(0x66000000);
  bool interactive = true;  // dragging the thumb scrolls
  Duration hideDelay = kScrollbarHideDelay;  // how long it stays after scrolling stops
  WidgetRef child;
  Key key;
};

// What a scrollbar knows of the scroll view below it; read when painting and hit testing, so
// a layout's new sizes show in the same frame.
struct ScrollbarModel {
  ScrollMetrics metrics;
  bool hasMetrics = false;
  std::weak_ptr<ScrollPosition> position;
  bool scrolling = false;  // recently scrolled: shown until the hide timer runs out
  bool dragging = false;
  Timer hide;
};

// Paints the thumb over its child (the scroll view) along the right or bottom edge, sized by
// the part of the content in view and placed by the scroll offset; drags on the thumb move
// the view.
class RenderScrollbar : public RenderPointerListener {
 public:
  std::shared_ptr<ScrollbarModel> model;
  ScrollbarOptions options;
  bool shown() const;
  // The thumb in this box's coordinates, or none while it is not shown.
  std::optional<Rect> thumbRect() const;
  // Scroll pixels per pixel of thumb movement.
  double scrollPerThumbPixel() const;
  void paint(Canvas& canvas, Offset offset) override;
  bool hitTest(HitTestResult& result, Offset position) override;

 protected:
  // The model changes without a new configuration: a moved or hidden thumb marks the paint.
  Size performLayout(const BoxConstraints& constraints) override;

 private:
  std::optional<Rect> laidOutThumb_;
};

// Wraps a scroll view; it hears the nearest scroll view's notifications below it.
class Scrollbar : public StatefulWidget {
 public:
  explicit Scrollbar(ScrollbarOptions o) : StatefulWidget(o.key), options(std::move(o)) {}
  std::unique_ptr<StateBase> createState() const override;
  ScrollbarOptions options;
};

}  // namespace toolkit
