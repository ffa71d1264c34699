// Routes the input events of a view (the C interface's QuorvelViewEvent) into a WidgetsBinding:
// positions become logical pixels, the left button drives pointer gestures, moves without it
// hover and leaving the view ends the hover, the wheel scrolls, keys (the editing shortcuts
// among them) and committed text go to the focused node.
#pragma once

#include "toolkit/rendering/geometry.h"
#include "toolkit/view/view_api.h"
#include "toolkit/widgets/binding.h"

namespace toolkit {

// The view's surface in physical pixels and its DPI.
struct ViewMetrics {
  int width = 0;
  int height = 0;
  int dpi = 96;
  double scale() const { return dpi > 0 ? dpi / 96.0 : 1.0; }
  Size logicalSize() const { return {width / scale(), height / scale()}; }
  Offset toLogical(int x, int y) const { return {x / scale(), y / scale()}; }
};

class ViewInputRouter {
 public:
  // Logical pixels one wheel step scrolls.
  static constexpr double kWheelStepPixels = 60;

  explicit ViewInputRouter(WidgetsBinding& binding) : binding_(binding) {}

  void setMetrics(const ViewMetrics& metrics) { metrics_ = metrics; }
  const ViewMetrics& metrics() const { return metrics_; }
  bool hasFocus() const { return focused_; }

  // Pointer, wheel, key, text and focus events; false for kinds it does not route.
  bool handle(const QuorvelViewEvent& event);

 private:
  void pointer(PointerPhase phase, const QuorvelViewEvent& event);
  void keyDown(const QuorvelViewEvent& event);
  void text(const QuorvelViewEvent& event);

  WidgetsBinding& binding_;
  ViewMetrics metrics_;
  bool primaryDown_ = false;
  bool focused_ = false;
};

}  // namespace toolkit
