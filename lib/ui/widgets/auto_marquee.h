// A one-line label that, when wider than its room, scrolls sideways in an endless loop: a pause,
// one pass of the text and the gap, a pause, a jump back to the start (which shows the same
// picture), and again.
#pragma once

#include <memory>
#include <string>

#include "toolkit/async/clock.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/scroll.h"

namespace app {

struct AutoMarqueeOptions {
  double speed = 26;  // logical pixels per second
  double gap = 32;    // between the text's end and its repetition
  toolkit::Duration startPause{900};
  toolkit::Duration endPause{900};
  toolkit::TextAlign textAlign = toolkit::TextAlign::center;  // while the label fits
  toolkit::Key key;
};

class AutoMarquee : public toolkit::StatefulWidget {
 public:
  AutoMarquee(std::string text, toolkit::TextStyle style, AutoMarqueeOptions options = {})
      : StatefulWidget(options.key), text(std::move(text)), style(std::move(style)), options(std::move(options)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;

  std::string text;
  toolkit::TextStyle style;
  AutoMarqueeOptions options;
};

// One pass: (text width + gap) / speed, kept within 4 to 30 seconds, to the millisecond.
toolkit::Duration marqueePassDuration(double textWidth, double gap, double speed);
// The speed of that pass in logical pixels per second: `speed` itself unless the pass was kept
// within its bounds.
double marqueePace(double textWidth, double gap, double speed);

class AutoMarqueeState : public toolkit::State<AutoMarquee> {
 public:
  void initState() override;
  void didUpdateWidget(const AutoMarquee& oldWidget) override;
  void dispose() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  bool scrolling() const { return scrolling_; }
  double textWidth() const { return textWidth_; }
  // Offset of the running pass; 0 while not scrolling.
  double offset() const;

 private:
  void scheduleMeasure();
  void measureAndMaybeStart();
  toolkit::Size measureText() const;
  double measureViewportWidth() const;
  toolkit::Future<void> runLoop(int generation);
  // One pass of the text and the gap, a device pixel at a time; false when the loop is over.
  toolkit::Future<bool> runPass(int generation);
  void stop();
  // The label is out of sight: in a tab not shown, scrolled out of the window of its list, under
  // another page of its navigator, or in a window nobody sees.
  bool outOfSight();
  bool windowUnseen();
  bool outOfSightInTree();
  bool current(int generation) const { return mounted() && generation == generation_; }

  toolkit::GlobalKey viewportKey_{"auto-marquee-viewport"};
  std::unique_ptr<toolkit::ScrollController> controller_ = std::make_unique<toolkit::ScrollController>();
  double textWidth_ = 0;
  double textHeight_ = 0;
  double viewportWidth_ = 0;
  bool scrolling_ = false;
  bool measureScheduled_ = false;
  int generation_ = 0;
};

}  // namespace app
