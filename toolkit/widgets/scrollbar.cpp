/*
 * Draws a draggable thumb over a scroll view and keeps it in step with that view. Scroll
 * notifications fill a ScrollbarModel shared by the widget state and the render object, which
 * derives the thumb rectangle from it for layout, painting and hit testing. A drag on the thumb
 * goes the other way, through the model's weak ScrollPosition. A one-shot timer clears the
 * scrolling flag some time after movement ends.
 */
#include "toolkit/widgets/scrollbar.h"

#include "toolkit/widgets/binding.h"

namespace toolkit {

namespace {

void repaint() {
  if (auto* b = WidgetsBinding::maybeInstance()) b->scheduleFrame();
}

void scheduleHide(const std::shared_ptr<ScrollbarModel>& model, Duration delay) {
  model->hide.cancel();
  // The model owns the timer, so a strong capture here would form a cycle and keep the model alive
  // while the timer holds its callback.
  std::weak_ptr<ScrollbarModel> weak = model;
  model->hide = Timer::oneShot(delay, [weak] {
    if (auto m = weak.lock()) {
      m->scrolling = false;
      repaint();
    }
  });
}

class ScrollbarBox : public SingleChildRenderWidget<RenderScrollbar> {
 public:
  ScrollbarBox(std::shared_ptr<ScrollbarModel> model, ScrollbarOptions options, WidgetRef child)
      : SingleChildRenderWidget(std::move(child)), model(std::move(model)), options(std::move(options)) {}
  void configure(RenderScrollbar& r) const override {
    r.model = model;
    r.options = options;
    // The child is already handed to the base class, so the render object's copy of the options
    // drops its reference to it.
    r.options.child = {};
    std::weak_ptr<ScrollbarModel> weak = model;
    RenderScrollbar* self = &r;
    Duration hideDelay = options.hideDelay;
    r.gestures = {};
    r.gestures.onDragStart = [weak](const DragDetails&) {
      // Keeps the thumb shown while it is held, even if a hide timer started earlier runs out.
      if (auto m = weak.lock()) m->dragging = true;
    };
    r.gestures.onDragUpdate = [weak, self](const DragDetails& d) {
      auto m = weak.lock();
      auto position = m ? m->position.lock() : nullptr;
      if (!position) return;
      double along = position->axis() == Axis::vertical ? d.delta.dy : d.delta.dx;
      // Thumb movement is scaled up to content movement: at 4 scroll pixels per thumb pixel,
      // dragging 10 down adds 40 to the offset.
      position->jumpTo(position->pixels() + along * self->scrollPerThumbPixel());
    };
    r.gestures.onDragEnd = [weak, hideDelay](const DragDetails&) {
      if (auto m = weak.lock()) {
        m->dragging = false;
        scheduleHide(m, hideDelay);
        repaint();
      }
    };
  }
  std::shared_ptr<ScrollbarModel> model;
  ScrollbarOptions options;
};

class ScrollbarState : public State<Scrollbar> {
 public:
  void initState() override { model_ = std::make_shared<ScrollbarModel>(); }
  void dispose() override { model_->hide.cancel(); }
  WidgetRef build(BuildContext&) override {
    std::shared_ptr<ScrollbarModel> model = model_;
    Duration hideDelay = widget().options.hideDelay;
    return NotificationListener<ScrollNotification>(
        [model, hideDelay](const ScrollNotification& n) {
          // Scroll views nested inside the nearest one also notify, but their metrics must not
          // overwrite the model.
          if (n.depth != 0) return false;
          model->metrics = n.metrics;
          model->hasMetrics = true;
          model->position = n.position;
          // The other kinds, metrics and overscroll, refresh the numbers above without revealing a
          // hidden thumb.
          if (n.kind == ScrollNotificationKind::start || n.kind == ScrollNotificationKind::update) {
            model->scrolling = true;
            model->hide.cancel();
          } else if (n.kind == ScrollNotificationKind::end) {
            scheduleHide(model, hideDelay);
          }
          repaint();
          return false;
        },
        ScrollbarBox(model, widget().options, widget().options.child));
  }

 private:
  std::shared_ptr<ScrollbarModel> model_;
};

}  // namespace

std::unique_ptr<StateBase> Scrollbar::createState() const { return std::make_unique<ScrollbarState>(); }

bool RenderScrollbar::shown() const {
  // Content that fits has no thumb, even with thumbVisibility. This also guarantees thumbRect a
  // positive maxScrollExtent to divide by.
  if (!model || !model->hasMetrics || model->metrics.maxScrollExtent <= 0) return false;
  return options.thumbVisibility || model->scrolling || model->dragging;
}

std::optional<Rect> RenderScrollbar::thumbRect() const {
  if (!shown()) return std::nullopt;
  const ScrollMetrics& m = model->metrics;
  bool vertical = m.axis == Axis::vertical;
  double track = size().along(m.axis);
  double content = m.viewportDimension + m.maxScrollExtent;
  // The thumb takes the same share of the track as the viewport takes of the content: track 200,
  // viewport 200 and extent 600 give 200 * 200 / 800 = 50.
  double length = content > 0 ? track * m.viewportDimension / content : track;
  // The lower bound is capped at the track, since std::clamp needs its bounds in order even when
  // the track is shorter than minThumbLength.
  length = std::clamp(length, std::min(options.minThumbLength, track), track);
  // An offset beyond either end is clamped, so the thumb stays on the track. With the numbers
  // above, offset 300 puts it at 150 * 0.5 = 75.
  double start = (track - length) * std::clamp(m.pixels / m.maxScrollExtent, 0.0, 1.0);
  double cross = size().across(m.axis) - options.margin - options.thickness;
  return vertical ? Rect{cross, start, options.thickness, length} : Rect{start, cross, length, options.thickness};
}

double RenderScrollbar::scrollPerThumbPixel() const {
  auto thumb = thumbRect();
  if (!thumb || !model) return 0;
  Axis axis = model->metrics.axis;
  double room = size().along(axis) - thumb->size().along(axis);
  // The thumb's free travel maps onto the whole scroll extent, for example 600 / 150 = 4. A thumb
  // that fills the track has no travel and yields 0.
  return room > 0 ? model->metrics.maxScrollExtent / room : 0;
}

Size RenderScrollbar::performLayout(const BoxConstraints& constraints) {
  const Size size = RenderPointerListener::performLayout(constraints);
  setSize(size);  // the thumb is measured against this size
  const std::optional<Rect> thumb = thumbRect();
  // Compared with the thumb of the last layout, so an unchanged one causes no extra painting.
  if (thumb != laidOutThumb_) {
    laidOutThumb_ = thumb;
    markNeedsPaint();
  }
  return size;
}

void RenderScrollbar::paint(Canvas& canvas, Offset offset) {
  paintChildren(canvas, offset);
  if (auto thumb = thumbRect()) {
    Paint fill;
    fill.color = options.color;
    canvas.drawRRect({thumb->shift(offset), BorderRadius::circular(options.thickness / 2)}, fill);
  }
}

bool RenderScrollbar::hitTest(HitTestResult& result, Offset position) {
  if (!size().contains(position)) return false;
  auto thumb = thumbRect();
  // The thumb is tested before the children, so a press on it does not reach the scroll view
  // beneath.
  if (options.interactive && thumb && thumb->contains(position)) {
    result.add(this, position);
    return true;
  }
  return hitTestChildren(result, position);
}

}  // namespace toolkit
