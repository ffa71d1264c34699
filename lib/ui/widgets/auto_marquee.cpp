#include "lib/ui/widgets/auto_marquee.h"

#include <algorithm>
#include <cmath>

#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/async/clock.h"
#include "toolkit/async/combinators.h"
#include "toolkit/material/navigator.h"
#include "toolkit/rendering/text.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/scroll.h"
#include "toolkit/widgets/size_changed.h"

namespace app {

using namespace toolkit;

namespace {

constexpr Duration kAttachRetry{120};
constexpr Duration kSightLook{250};

double nowMicroseconds() {
  return std::chrono::duration<double, std::micro>(Clock::current().monotonic().time_since_epoch()).count();
}

}  // namespace

Duration marqueePassDuration(double textWidth, double gap, double speed) {
  const double seconds = std::clamp((textWidth + gap) / std::max(speed, 1e-9), 4.0, 30.0);
  return Duration(std::llround(seconds * 1000));
}

double marqueePace(double textWidth, double gap, double speed) {
  const double distance = textWidth + gap;
  const double seconds = distance / std::max(speed, 1e-9);
  if (seconds < 4) return distance / 4;
  if (seconds > 30) return distance / 30;
  return speed;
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

Size AutoMarqueeState::measureText() const {
  const AutoMarquee& w = widget();
  return layoutText(TextShaper::current(), w.text, w.style, kInfinity, 1, TextOverflow::clip, false).size;
}

double AutoMarqueeState::measureViewportWidth() const {
  std::optional<Size> size = viewportKey_.currentSize();
  return size ? size->width : 0;
}

void AutoMarqueeState::measureAndMaybeStart() {
  if (!mounted()) return;
  viewportWidth_ = measureViewportWidth();
  const Size text = measureText();
  if (text.height != textHeight_ && scrolling_) setState([] {});
  textWidth_ = text.width;
  textHeight_ = text.height;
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

bool AutoMarqueeState::windowUnseen() {
  // The window is hidden, minimised or covered.
  const std::optional<AppLifecycleState> lifecycle = WidgetsBinding::instance().lifecycleState();
  return lifecycle == AppLifecycleState::hidden || lifecycle == AppLifecycleState::paused;
}

bool AutoMarqueeState::outOfSight() { return windowUnseen() || outOfSightInTree(); }

bool AutoMarqueeState::outOfSightInTree() {
  const Element* child = &context();
  for (const Element* parent = child->parent(); parent != nullptr; child = parent, parent = parent->parent()) {
    if (!parent->isChildOnstage(*child)) return true;
  }
  // On stage, yet scrolled out of the window of a list around it (a tile cut by the list's edge).
  if (!insideScrollWindows(context())) return true;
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
    const bool goesOn = co_await whileMounted(runPass(generation));
    if (!goesOn) co_return;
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

Future<bool> AutoMarqueeState::runPass(int generation) {
  // The text moves on by whole device pixels, on the ticks of a clock that every label of the
  // same speed shares: a frame comes only when a label's picture changes, and labels moving
  // together change in the same frame.
  const double distance = textWidth_ + widget().options.gap;
  const double scale = std::max(WidgetsBinding::instance().mediaQuery().devicePixelRatio, 0.25);
  const double steps = std::ceil(distance * scale - 1e-6);
  const double tick = 1e6 / (marqueePace(textWidth_, widget().options.gap, widget().options.speed) * scale);
  double first = std::floor(nowMicroseconds() / tick);
  double done = 0;
  double looked = -kSightLook.count() * 1000.0;
  while (done < steps) {
    if (!current(generation) || !controller_->hasClients()) co_return current(generation);
    // Whether its page is shown is asked a few times a second, not at every step.
    const bool look = nowMicroseconds() - looked >= kSightLook.count() * 1000.0;
    if (look) looked = nowMicroseconds();
    if (windowUnseen() || (look && outOfSightInTree())) {
      // It goes on from where it stood once it is seen again.
      co_await whileMounted(delay(std::max(widget().options.startPause, kAttachRetry)));
      first = std::floor(nowMicroseconds() / tick) - done;
      looked = -kSightLook.count() * 1000.0;
      continue;
    }
    done = std::clamp(std::floor(nowMicroseconds() / tick) - first, done, steps);
    const double offset = std::min(distance, done / scale);
    if (controller_->offset() != offset) {
      try {
        controller_->jumpTo(offset);
      } catch (...) {
        appLog("A scrolling label stopped: " + describeError(std::current_exception()));
        co_return false;
      }
    }
    if (done >= steps) break;
    const double wait = std::ceil(((first + done + 1) * tick - nowMicroseconds()) / 1000);
    co_await whileMounted(delay(Duration(std::max<Duration::rep>(1, std::llround(wait)))));
  }
  co_return current(generation);
}

WidgetRef AutoMarqueeState::build(BuildContext&) {
  const AutoMarquee& w = widget();
  WidgetRef body;
  if (scrolling_) {
    TextOptions line{.style = w.style, .maxLines = 1, .softWrap = false};
    // A layer of its own: each step of the scroll paints the label again, not the page around it;
    // and the text one inside it, whose drawing stays as it is while it moves (the software canvas
    // copies its pixels to their new place). As tall as the text: a scroll view of unbounded
    // height lays its content out twice at each step, and the text would be painted anew.
    body = Align(Alignment::centerLeft(),
                 SizedBox::height(textHeight_, RepaintBoundary(ClipRect(SingleChildScrollView(
                     RepaintBoundary(Row({Text(w.text, line), SizedBox::width(w.options.gap), Text(w.text, line)},
                                         {.mainAxisSize = MainAxisSize::min})),
                     {.scrollDirection = Axis::horizontal, .controller = controller_.get(), .userScrollable = false})))),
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
