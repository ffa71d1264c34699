/*
 * Watches the size a child gets in layout and reports changes once the frame is over. The render
 * object calls back on every layout, and the state drops repeats and queues at most one post-frame
 * callback at a time.
 */
#include "toolkit/widgets/size_changed.h"

#include <optional>

#include "toolkit/widgets/binding.h"

namespace toolkit {

Size RenderSizeWatch::performLayout(const BoxConstraints& constraints) {
  Size size = RenderBox::performLayout(constraints);
  if (onLayout) onLayout(size);
  return size;
}

namespace {

class SizeWatch : public SingleChildRenderWidget<RenderSizeWatch> {
 public:
  SizeWatch(std::function<void(Size)> onLayout, WidgetRef child)
      : SingleChildRenderWidget(std::move(child)), onLayout(std::move(onLayout)) {}
  void configure(RenderSizeWatch& r) const override { r.onLayout = onLayout; }
  std::function<void(Size)> onLayout;
};

class SizeChangedListenerState : public State<SizeChangedListener> {
 public:
  WidgetRef build(BuildContext&) override {
    return SizeWatch([this](Size size) { laidOut(size); }, widget().child);
  }

 private:
  // Called during layout: the report waits for the end of the frame.
  void laidOut(Size size) {
    if (reported_ && *reported_ == size) return;
    reported_ = size;
    // A callback is already queued and reads reported_ when it runs, so several layouts before
    // then lead to one report with the last size.
    if (pending_) return;
    pending_ = true;
    auto alive = lifetime();
    WidgetsBinding::instance().addPostFrameCallback([this, alive](Duration) {
      // The state may be gone by the time the frame ends, so this check must come before any
      // member is touched.
      if (!alive.alive()) return;
      pending_ = false;
      if (mounted() && widget().onSizeChanged && reported_) widget().onSizeChanged(*reported_);
    });
  }

  std::optional<Size> reported_;
  bool pending_ = false;
};

}  // namespace

std::unique_ptr<StateBase> SizeChangedListener::createState() const {
  return std::make_unique<SizeChangedListenerState>();
}

}  // namespace toolkit
