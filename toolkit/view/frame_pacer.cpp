#include "toolkit/view/frame_pacer.h"

#include <algorithm>

namespace toolkit {

FramePacer::FramePacer(EventLoop& loop, std::function<void()> drawFrame, Duration interval)
    : loop_(loop), drawFrame_(std::move(drawFrame)), interval_(interval) {}

FramePacer::~FramePacer() { cancel(); }

void FramePacer::requestFrame() {
  if (pending_) return;
  Duration wait(0);
  const TimePoint now = loop_.now();
  // After a whole interval with nothing drawn a frame comes at once; otherwise at the next display
  // slot after the last frame's start. Slots that passed while a slow frame ran are dropped, not
  // made up, so a frame never follows a late one at once.
  if (last_ && (drawing_ || now - lastEnd_ < interval_)) {
    const Duration since = std::chrono::floor<Duration>(now - *last_);
    const auto slots = std::max<Duration::rep>(1, (since.count() + interval_.count() - 1) / interval_.count());
    wait = std::max(Duration(0), interval_ * slots - since);
  }
  pending_ = loop_.postDelayed(wait, [this] { run(); });
}

void FramePacer::cancel() {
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
}

}  // namespace toolkit
