#include "toolkit/view/frame_pacer.h"

#include <algorithm>

namespace toolkit {

FramePacer::FramePacer(EventLoop& loop, std::function<void()> drawFrame, Duration interval)
    : loop_(loop), drawFrame_(std::move(drawFrame)), interval_(interval) {}

FramePacer::~FramePacer() { cancel(); }

void FramePacer::requestFrame() {
  if (pending_ || askedWhileDrawing_) return;
  // Animations ask while the frame draws (their ticks come first): where the next slot lies is
  // known only once this frame has ended.
  if (drawing_) {
    askedWhileDrawing_ = true;
    return;
  }
  Duration wait(0);
  const TimePoint now = loop_.now();
  // After a whole interval with nothing drawn a frame comes at once; otherwise at the next display
  // slot after the last frame's start. Slots that passed while a slow frame ran are dropped, not
  // made up, and the next frame leaves the loop at least half an interval after a slow one, so
  // that what came up while it drew (answers and what they set going) runs before it.
  if (last_ && now - lastEnd_ < interval_) {
    const Duration since = std::chrono::floor<Duration>(now - *last_);
    auto slots = std::max<Duration::rep>(1, (since.count() + interval_.count() - 1) / interval_.count());
    const bool slow = lastEnd_ - *last_ >= interval_;
    if (slow && interval_ * slots - since < interval_ / 2) ++slots;
    wait = std::max(Duration(0), interval_ * slots - since);
  }
  pending_ = loop_.postDelayed(wait, [this] { run(); });
}

void FramePacer::cancel() {
  askedWhileDrawing_ = false;
  if (!pending_) return;
  loop_.cancel(*pending_);
  pending_.reset();
}

void FramePacer::run() {
  pending_.reset();
  last_ = loop_.now();
  ++frames_;
  drawing_ = true;
  drawFrame_();
  drawing_ = false;
  lastEnd_ = loop_.now();
  if (askedWhileDrawing_) {
    askedWhileDrawing_ = false;
    requestFrame();
  }
}

}  // namespace toolkit
