#include "toolkit/windows/app_view/app_view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace toolkit::windows {

namespace {

// The steady clock in milliseconds, as frame-time lines give it.
double MillisecondsNow() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// How much of a surface of `size` a frame of `damage` draws, in percent.
double ShareOf(const FrameDamage& damage, Size size) {
  if (damage.isWhole()) return 100;
  const double all = size.width * size.height;
  if (all <= 0) return 0;
  double area = 0;
  for (const Rect& r : damage.areas()) {
    const Rect in = r.intersect({0, 0, size.width, size.height});
    if (in.width > 0 && in.height > 0) area += in.width * in.height;
  }
  return std::min(100.0, area * 100 / all);
}

}  // namespace

AppView::AppView(WidgetsBinding& binding, EventLoop& loop, AppViewOptions options)
    : binding_(binding), options_(std::move(options)), input_(binding), pacer_(loop, [this] { DrawFrame(); },
                                                                               options_.frameInterval) {
  binding_.setFrameRequestHandler([this] { RequestFrame(); });
  binding_.setFramePresenter(
      [this](const FrameDamage& damage, const WidgetsBinding::FramePaint& paint) { Present(damage, paint); });
  binding_.setMouseCursorHandler([this](MouseCursor) { ShowCursor(); });
}

AppView::~AppView() {
  Detach();
  // Frames asked for from now on are not drawn anywhere.
  binding_.setFrameRequestHandler([] {});
  binding_.setFramePresenter(nullptr);
  binding_.setMouseCursorHandler(nullptr);
}

void AppView::HandleEvent(const QuorvelViewEvent& event) {
  if (options_.logFrameTimes && (event.kind == kQuorvelViewPointerDown || event.kind == kQuorvelViewKeyDown)) {
    std::fprintf(stderr, "input %d at %.1f\n", int(event.kind), MillisecondsNow());
    std::fflush(stderr);
  }
  try {
    switch (event.kind) {
      case kQuorvelViewAttach:
        Attach(event);
        break;
      case kQuorvelViewResize: {
        if (!attached()) break;
        ViewMetrics metrics = input_.metrics();
        metrics.width = event.width;
        metrics.height = event.height;
        ApplyMetrics(metrics);
        break;
      }
      case kQuorvelViewDpiChange: {
        if (!attached() || event.dpi <= 0) break;
        ViewMetrics metrics = input_.metrics();
        metrics.dpi = event.dpi;
        ApplyMetrics(metrics);
        break;
      }
      case kQuorvelViewPaint:
        if (attached()) Repaint();
        break;
      case kQuorvelViewDetach:
        Detach();
        break;
      case kQuorvelViewVisibility:
        SetVisible(event.visible != 0);
        break;
      case kQuorvelViewPointerMove:
        if (!attached()) break;
        input_.handle(event);
        ShowCursor();
        break;
      default:
        if (attached()) input_.handle(event);
        break;
    }
  } catch (...) {
    reportUnhandledError(std::current_exception());
  }
}

void AppView::Attach(const QuorvelViewEvent& event) {
  if (event.window == nullptr) return;
  Detach();
  window_ = static_cast<HWND>(event.window);
  targetTried_ = false;
  ApplyMetrics({event.width, event.height, event.dpi > 0 ? event.dpi : 96});
  pacer_.requestFrame();  // the first frame, dirty or not
}

void AppView::Detach() {
  pacer_.cancel();
  target_.reset();
  window_ = nullptr;
}

void AppView::ApplyMetrics(const ViewMetrics& metrics) {
  const bool resized = metrics.width != input_.metrics().width || metrics.height != input_.metrics().height;
  input_.setMetrics(metrics);
  if (resized && target_) target_->Resize(metrics.width, metrics.height);
  if (metrics.width <= 0 || metrics.height <= 0) return;  // minimised: the tree keeps its size
  MediaQueryData media = binding_.mediaQuery();
  media.size = metrics.logicalSize();
  media.devicePixelRatio = metrics.scale();
  if (!(media == binding_.mediaQuery())) binding_.setMediaQuery(media);
  pacer_.requestFrame();
}

void AppView::ShowCursor() const {
  if (!attached()) return;
  const wchar_t* shape = IDC_ARROW;
  switch (binding_.mouseCursor()) {
    case MouseCursor::basic: shape = IDC_ARROW; break;
    case MouseCursor::click: shape = IDC_HAND; break;
    case MouseCursor::text: shape = IDC_IBEAM; break;
    case MouseCursor::forbidden: shape = IDC_NO; break;
  }
  SetCursor(LoadCursorW(nullptr, shape));
}

void AppView::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  pacer_.setInterval(visible ? options_.frameInterval : options_.unseenFrameInterval);
  binding_.handleAppLifecycleStateChanged(visible ? AppLifecycleState::resumed : AppLifecycleState::hidden);
  if (visible && attached()) Repaint();
}

void AppView::Repaint() {
  // What is on the window is still the tree's latest frame unless something changed since.
  if (target_ && !windowNeedsWholeFrame_ && !binding_.hasScheduledFrame() && !pacer_.framePending() &&
      target_->PresentAgain()) {
    return;
  }
  // The window may have lost all its pixels: the next frame draws all of them, not only what moved.
  windowNeedsWholeFrame_ = true;
  pacer_.requestFrame();
}

void AppView::RequestFrame() {
  if (attached()) pacer_.requestFrame();
}

void AppView::DrawFrame() {
  if (!attached()) return;
  const ViewMetrics& metrics = input_.metrics();
  if (metrics.width <= 0 || metrics.height <= 0) return;  // drawn again when it has a size
  if (!target_ && !targetTried_ && options_.makeTarget) {
    targetTried_ = true;
    target_ = options_.makeTarget(window_);
    if (target_) target_->Resize(metrics.width, metrics.height);
  }
  const auto started = std::chrono::steady_clock::now();
  frameShown_ = false;
  frameShare_ = 0;
  try {
    // A frame the target cannot take still builds and lays out, so the application goes on.
    binding_.drawFrame();
  } catch (...) {
    reportUnhandledError(std::current_exception());
  }
  const bool shown = frameShown_;
  if (!shown && !reportedFailure_) {
    reportedFailure_ = true;
    std::fprintf(stderr, "Quorvel: a frame could not be drawn into the view window\n");
    std::fflush(stderr);
  }
  if (options_.logFrameTimes) {
    const auto ended = std::chrono::steady_clock::now();
    std::fprintf(stderr, "frame %.2f ms at %.1f drew %.1f %%\n",
                 std::chrono::duration<double, std::milli>(ended - started).count(),
                 std::chrono::duration<double, std::milli>(ended.time_since_epoch()).count(), frameShare_);
    std::fflush(stderr);
  }
  // Frames before the application's tree exists show nothing of it: the window waits.
  if (options_.onFrameDrawn && visible_ && binding_.rootElement() != nullptr) options_.onFrameDrawn();
}

void AppView::Present(const FrameDamage& damage, const WidgetsBinding::FramePaint& paint) {
  if (!target_) return;
  if (!visible_) {
    // Drawn when it can be seen again, all of it.
    windowNeedsWholeFrame_ = true;
    frameShown_ = true;
    return;
  }
  const FrameDamage& drawn = windowNeedsWholeFrame_ ? FrameDamage::whole() : damage;
  if (options_.logFrameTimes) frameShare_ = ShareOf(drawn, binding_.mediaQuery().size);
  frameShown_ = target_->Render(paint, input_.metrics().scale(), drawn);
  if (frameShown_) windowNeedsWholeFrame_ = false;
}

}  // namespace toolkit::windows
