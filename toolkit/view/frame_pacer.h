// Paces the frames of a view to the display: a requested frame is drawn on the loop at the first
// display slot (a whole number of intervals after the last frame's start) that has not passed,
// never twice within an interval, or at once when nothing was drawn for an interval. A frame asked
// for while one draws is placed when that one ends. A frame that ran late drops the slots it
// missed and the next one comes at least half an interval after it, so frames never queue up
// behind a slow one and the loop has time for input and its other work between them. Nothing
// runs while none is asked for.
#pragma once

#include <functional>
#include <optional>

#include "toolkit/async/event_loop.h"

namespace toolkit {

class FramePacer {
 public:
  static constexpr Duration kDisplayRefresh{16};

  // loop must outlive the pacer; drawFrame runs on it.
  FramePacer(EventLoop& loop, std::function<void()> drawFrame, Duration interval = kDisplayRefresh);
  ~FramePacer();
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  // Asks for a frame; requests before it is drawn are one frame. May be called from drawFrame.
  void requestFrame();
  // Drops a requested frame that has not been drawn yet.
  void cancel();
  // The pace from the next request on.
  void setInterval(Duration interval) { interval_ = interval; }
  bool framePending() const { return pending_.has_value() || askedWhileDrawing_; }
  int framesDrawn() const { return frames_; }

 private:
  void run();

  EventLoop& loop_;
  std::function<void()> drawFrame_;
  Duration interval_;
  std::optional<TaskId> pending_;
  std::optional<TimePoint> last_;  // the last frame's start
  TimePoint lastEnd_{};
  bool drawing_ = false;
  bool askedWhileDrawing_ = false;
  int frames_ = 0;
};

}  // namespace toolkit
