#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/async/virtual_time_loop.h"
#include "toolkit/testing/finders.h"
#include "toolkit/testing/fixed_text_shaper.h"
#include "toolkit/testing/recording_canvas.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus.h"

namespace toolkit {

// Drives a widget tree headlessly on virtual time: frames are drawn only by pump(), text is
// measured by the fixed-advance shaper and painting is recorded.
class WidgetTester {
 public:
  explicit WidgetTester(Size surface = {800, 600});
  ~WidgetTester();
  WidgetTester(const WidgetTester&) = delete;
  WidgetTester& operator=(const WidgetTester&) = delete;

  VirtualTimeLoop& loop() { return loop_; }
  WidgetsBinding& binding() { return binding_; }
  RecordingCanvas& canvas() { return canvas_; }
  void setSurfaceSize(Size size);
  void setMediaQuery(MediaQueryData data);

  void pumpWidget(WidgetRef widget, Duration duration = Duration(0));
  // Advances virtual time by `duration` (timers run), then draws a frame.
  void pump(Duration duration = Duration(0));
  // Pumps `step` at a time while frames keep being scheduled; throws after `limit`.
  int pumpAndSettle(Duration step = Duration(100), Duration limit = std::chrono::minutes(10));

  // Gestures at the centre of the one element `finder` selects.
  void tap(const Finder& finder);
  void tapAt(Offset position);
  void longPress(const Finder& finder);
  // A right-button click.
  void secondaryTap(const Finder& finder) { secondaryTapAt(centerOf(finder)); }
  void secondaryTapAt(Offset position);
  void drag(const Finder& finder, Offset by) { dragFrom(centerOf(finder), by); }
  void dragFrom(Offset start, Offset by);
  void scrollWheel(const Finder& finder, Offset delta) { scrollWheelAt(centerOf(finder), delta); }
  void scrollWheelAt(Offset at, Offset delta);
  void enterText(const Finder& finder, const std::string& text);
  void submit(const Finder& finder);  // Enter in a single-line field
  void sendKey(const KeyEvent& event);
  // Tab (Shift+Tab with `back`), then a frame.
  void pressTab(bool back = false);
  // Whether the keyboard focus and the one element `finder` selects are one inside the other: the
  // focused control lies in it (a keyed button), or it lies in the focused control (a label).
  bool focusIsIn(const Finder& finder);
  // Typed characters for the focused field, as the embedding delivers them.
  void typeText(const std::string& text);
  // A mouse resting at `position` (no button), or leaving the surface.
  void hoverAt(Offset position);
  void hover(const Finder& finder) { hoverAt(centerOf(finder)); }
  void mouseExit();
  bool back();

  std::vector<Element*> findAll(const Finder& finder);
  int count(const Finder& finder) { return int(findAll(finder).size()); }
  bool any(const Finder& finder) { return count(finder) > 0; }
  Element& element(const Finder& finder);  // exactly one, else throws
  template <class W>
  const W& widget(const Finder& finder) {
    auto* w = dynamic_cast<const W*>(&element(finder).widget());
    if (!w) throw std::logic_error("Found widget of another type for " + finder.description);
    return *w;
  }
  template <class S>
  S& state(const Finder& finder) {
    auto* e = dynamic_cast<StatefulElement*>(&element(finder));
    S* s = e ? dynamic_cast<S*>(&e->state()) : nullptr;
    if (!s) throw std::logic_error("No such state for " + finder.description);
    return *s;
  }

  Rect rectOf(const Finder& finder);
  Offset centerOf(const Finder& finder) { return rectOf(finder).center(); }
  Size sizeOf(const Finder& finder) { return rectOf(finder).size(); }
  // The text shown by the element (a Text, an editable field, or the first text below it).
  std::string textOf(const Finder& finder);
  // From the nearest Semantics at or below the element (else above it).
  std::optional<bool> isEnabled(const Finder& finder);
  std::optional<bool> isChecked(const Finder& finder);
  std::optional<bool> isSelected(const Finder& finder);

  // Errors reported to the unhandled error hook since the last call. A framework error (a
  // failed build) is rethrown by the pump that met it, unless the test set its own handler.
  std::vector<std::exception_ptr> takeExceptions();
  std::string describeExceptions();

 private:
  const Semantics* semanticsFor(const Finder& finder);
  void dispatch(PointerPhase phase, Offset at);

  VirtualTimeLoop loop_;
  FixedAdvanceTextShaper shaper_;
  RecordingCanvas canvas_;
  WidgetsBinding binding_;
  std::vector<std::exception_ptr> errors_;
  std::vector<std::exception_ptr> frameworkErrors_;
  int pointer_ = 1;
};

}  // namespace toolkit
