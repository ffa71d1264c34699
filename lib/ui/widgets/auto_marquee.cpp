#include "lib/ui/widgets/auto_marquee.h"

#include <algorithm>
#include <cmath>

#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/async/combinators.h"
#include "toolkit/material/navigator.h"
#include "toolkit/rendering/text.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/size_changed.h"

namespace app {

using namespace toolkit;

namespace {

constexpr Duration kAttachRetry{120};

}  // namespace

Duration marqueePassDuration(double textWidth, double gap, double speed) {
  const double seconds = std::clamp((textWidth + gap) / std::max(speed, 1e-9), 4.0, 30.0);
  return Duration(std::llround(seconds * 1000));
}

std::unique_ptr<StateBase> AutoMarquee::createState() const { return std::make_unique<AutoMarqueeState>(); }

void AutoMarqueeState::initState() { scheduleMeasure(); }

void AutoMarqueeState::didUpdateWidget(const AutoMarquee& oldWidget) {
  if (oldWidget.text != widget().text || !(oldWidget.style == widget().style)) scheduleMeasure();
}

void AutoMarqueeState::dispose() {
  ++generation_;
  controller_->dispose();
}

double AutoMarqueeState::offset() const {
  return scrolling_ && controller_->hasClients() ? controller_->offset() : 0;
}

void AutoMarqueeState::scheduleMeasure() {
  if (measureScheduled_) return;
  measureScheduled_ = true;
  auto alive = lifetime();
  WidgetsBinding::instance().addPostFrameCallback([this, alive](Duration) {
    if (!alive.alive()) return;
    measureScheduled_ = false;
    measureAndMaybeStart();
  });
  WidgetsBinding::instance().scheduleFrame();
}

double AutoMarqueeState::measureTextWidth() const {
  const AutoMarquee& w = widget();
  return layoutText(TextShaper::current(), w.text, w.style, kInfinity, 1, TextOverflow::clip, false).size.width;
}

double AutoMarqueeState::measureViewportWidth() const {
  std::optional<Size> size = viewportKey_.currentSize();
  return size ? size->width : 0;
}

void AutoMarqueeState::measureAndMaybeStart() {
  if (!mounted()) return;
  viewportWidth_ = measureViewportWidth();
  textWidth_ = measureTextWidth();
  const bool tooWide = viewportWidth_ > 0 && textWidth_ > viewportWidth_ + 1;
  if (tooWide) {
    if (!scrolling_) setState([this] { scrolling_ = true; });
    // A new loop starts from the beginning, with its start pause.
    stop();
    unawaited(runLoop(generation_));
  } else {
    if (scrolling_) setState([this] { scrolling_ = false; });
    stop();
  }
}

bool AutoMarqueeState::outOfSight() {
  const Element* child = &context();
  for (const Element* parent = child->parent(); parent != nullptr; child = parent, parent = parent->parent()) {
    if (!parent->isChildOnstage(*child)) return true;
  }
  const std::shared_ptr<Route> route = Route::of(context());
  NavigatorState* navigator = route ? Navigator::maybeOf(context()) : nullptr;
  if (navigator == nullptr) return false;
  const Route& top = navigator->top();
  return &top != route.get() && top.opaque();
}

void AutoMarqueeState::stop() {
  ++generation_;
  if (controller_->hasClients()) {
    try {
      controller_->jumpTo(0);
    } catch (...) {
      appLog("A scrolling label did not go back to its start: " + describeError(std::current_exception()));
    }
  }
}

Future<void> AutoMarqueeState::runLoop(int generation) {
  co_await whileMounted(delay(widget().options.startPause));
  while (current(generation)) {
    if (!controller_->hasClients()) {
      co_await whileMounted(delay(kAttachRetry));
      continue;
    }
    // Nobody sees the label: it waits instead of animating.
    if (outOfSight()) {
      co_await whileMounted(delay(std::max(widget().options.startPause, kAttachRetry)));
      continue;
    }
    const double distance = textWidth_ + widget().options.gap;
    const Duration pass = marqueePassDuration(textWidth_, widget().options.gap, widget().options.speed);
    try {
      co_await whileMounted(controller_->animateTo(distance, pass, Curves::linear));
    } catch (...) {
      co_return;
    }
    if (!current(generation)) co_return;
    co_await whileMounted(delay(widget().options.endPause));
    if (!current(generation)) co_return;
    if (controller_->hasClients()) {
      try {
        controller_->jumpTo(0);
      } catch (...) {
        appLog("A scrolling label did not go back to its start: " + describeError(std::current_exception()));
      }
    }
    co_await whileMounted(delay(widget().options.startPause));
  }
}

WidgetRef AutoMarqueeState::build(BuildContext&) {
  const AutoMarquee& w = widget();
  WidgetRef body;
  if (scrolling_) {
    TextOptions line{.style = w.style, .maxLines = 1, .softWrap = false};
    // A layer of its own: each step of the scroll paints the label again, not the page around it.
    body = Align(Alignment::centerLeft(),
                 RepaintBoundary(ClipRect(SingleChildScrollView(
                     Row({Text(w.text, line), SizedBox::width(w.options.gap), Text(w.text, line)},
                         {.mainAxisSize = MainAxisSize::min}),
                     {.scrollDirection = Axis::horizontal, .controller = controller_.get(), .userScrollable = false}))),
                 {}, {}, viewportKey_);
  } else {
    body = Align(Alignment::center(),
                 Text(w.text, {.style = w.style, .maxLines = 1, .overflow = TextOverflow::ellipsis,
                               .textAlign = w.options.textAlign, .softWrap = false}),
                 {}, {}, viewportKey_);
  }
  // A new width (a resized window) is measured again; the first report comes with the first frame.
  return SizeChangedListener(
      [this](Size size) {
        if (size.width != viewportWidth_) measureAndMaybeStart();
      },
      body);
}

}  // namespace app
