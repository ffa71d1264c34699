// The application's side of the engine's view window (inside app.dll): view events from the C
// interface drive the WidgetsBinding, and frames are drawn into the window when something is dirty,
// at most once per display refresh, through a FrameTarget (the window's WindowRenderer by default).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "toolkit/async/event_loop.h"
#include "toolkit/rendering/canvas.h"
#include "toolkit/view/frame_pacer.h"
#include "toolkit/view/view_input.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/windows/app_api.h"

namespace toolkit::windows {

// Where a frame is drawn.
class FrameTarget {
 public:
  virtual ~FrameTarget() = default;
  // paint draws in logical pixels; `damage`: what changed since the last frame handed to the target
  // (it may draw only that, or all). False when the frame could not be shown.
  virtual bool Render(const std::function<void(Canvas&)>& paint, double dpiScale, const FrameDamage& damage) = 0;
  virtual void Resize(int widthPx, int heightPx) = 0;
  // Shows the last frame again without drawing; false when it cannot (a frame is drawn instead).
  virtual bool PresentAgain() { return false; }
};

// Makes the target for the view window; called on the first frame after attach.
using FrameTargetFactory = std::function<std::unique_ptr<FrameTarget>(HWND window)>;

// The window's own Direct2D renderer.
std::unique_ptr<FrameTarget> MakeWindowRendererTarget(HWND window);

struct AppViewOptions {
  FrameTargetFactory makeTarget = &MakeWindowRendererTarget;
  // After every drawn frame of the application's tree, from the first one after runApp on (the
  // engine's next-frame callback hangs on it: the window shows what the application drew).
  std::function<void()> onFrameDrawn;
  Duration frameInterval = FramePacer::kDisplayRefresh;
  // While nobody can see the window: frames still build and lay out, at this pace, and draw nothing.
  Duration unseenFrameInterval{250};
  // On standard error, for measurements: each frame's drawing time, when it ended and the share of the
  // window it drew ("frame 12.34 ms at 5678.9 drew 3.2 %"; 0 while nobody can see the window), and
  // when a press of a button or key came in ("input 4 at 5600.1"), on the steady clock in ms.
  bool logFrameTimes = false;
};

class AppView {
 public:
  // binding and loop must outlive the view; the view takes the binding's frame requests.
  AppView(WidgetsBinding& binding, EventLoop& loop, AppViewOptions options = {});
  ~AppView();
  AppView(const AppView&) = delete;
  AppView& operator=(const AppView&) = delete;

  // Any view event; exceptions from the widgets are reported, never thrown.
  void HandleEvent(const QuorvelViewEvent& event);

  bool attached() const { return window_ != nullptr; }
  HWND window() const { return window_; }
  const ViewMetrics& metrics() const { return input_.metrics(); }
  bool hasFocus() const { return input_.hasFocus(); }
  int framesDrawn() const { return pacer_.framesDrawn(); }
  bool framePending() const { return pacer_.framePending(); }
  bool visible() const { return visible_; }

 private:
  void Attach(const QuorvelViewEvent& event);
  void Detach();
  void ApplyMetrics(const ViewMetrics& metrics);
  void RequestFrame();
  void DrawFrame();
  // The binding's frame, after layout, into the target.
  void Present(const FrameDamage& damage, const WidgetsBinding::FramePaint& paint);
  // The window needs its pixels again (uncovered, shown).
  void Repaint();
  // Nobody can see the window (hidden, minimised, covered), or somebody can again. Animations that
  // ask the binding's lifecycle wait meanwhile.
  void SetVisible(bool visible);
  // The pointer's shape over the view, as the hovered regions ask (the view window leaves it to
  // the application).
  void ShowCursor() const;

  WidgetsBinding& binding_;
  AppViewOptions options_;
  ViewInputRouter input_;
  FramePacer pacer_;
  HWND window_ = nullptr;
  std::unique_ptr<FrameTarget> target_;
  bool targetTried_ = false;
  bool reportedFailure_ = false;
  bool frameShown_ = false;  // by the frame being drawn
  double frameShare_ = 0;    // of the window, drawn by it (percent)
  bool windowNeedsWholeFrame_ = false;  // asked to repaint while a frame was due, or frames went undrawn
  bool visible_ = true;
};

}  // namespace toolkit::windows
