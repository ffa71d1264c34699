#include "toolkit/view/frame_pacer.h"

#include <algorithm>

namespace toolkit {

FramePacer::FramePacer(EventLoop& loop, std::function<void()> drawFrame, Duration interval)
    : loop_(loop), drawFrame_(std::move(drawFrame)), interval_(interval) {}

FramePacer::~FramePacer() { cancel(); }

void FramePacer::requestFrame() {
  if (pending_) return;
  Duration wait(0);
  if (last_) wait = std::max(Duration(0), std::chrono::ceil<Duration>(interval_ - (loop_.now() - *last_)));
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
  drawFrame_();
}

}  // namespace toolkit
