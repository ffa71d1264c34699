#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "toolkit/async/future.h"
#include "toolkit/async/timer.h"
#include "toolkit/foundation/change_notifier.h"
#include "toolkit/rendering/render_basic.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/media_query.h"

namespace toolkit {

class Ticker;
class FocusManager;

// Frame timing of one application: builds dirty elements, lays out, paints, then runs post-frame
// callbacks; routes pointer events to gesture targets; keeps tickers going while they run.
// One binding is current at a time (WidgetsBinding::instance()).
class WidgetsBinding {
 public:
  WidgetsBinding();
  ~WidgetsBinding();
  WidgetsBinding(const WidgetsBinding&) = delete;
  WidgetsBinding& operator=(const WidgetsBinding&) = delete;

  static WidgetsBinding& instance();
  static WidgetsBinding* maybeInstance();

  // Mounts `app` under a MediaQuery for the surface, replacing what was shown.
  void runApp(WidgetRef app);
  void setMediaQuery(MediaQueryData data);
  const MediaQueryData& mediaQuery() const { return media_; }

  // Where frames paint; none: frames only build and lay out.
  void setCanvas(Canvas* canvas) { canvas_ = canvas; }
  // How a requested frame gets drawn. Default: drawFrame() is posted to the current loop.
  void setFrameRequestHandler(std::function<void()> handler) { requestFrame_ = std::move(handler); }

  void scheduleFrame();
  bool hasScheduledFrame() const { return frameScheduled_; }
  void drawFrame();
  int frameCount() const { return frames_; }

  // Runs once after the next frame, with that frame's time stamp.
  void addPostFrameCallback(std::function<void(Duration)> callback);
  // Completes after the next frame.
  Future<void> endOfFrame();

  void addTicker(Ticker* ticker);
  void removeTicker(Ticker* ticker);
  bool hasActiveTickers() const;

  void dispatchPointer(const PointerEvent& event);
  // Drops pointer state (a long press timer, a drag) without delivering.
  void cancelPointers();

  // The innermost handler that returns true takes a back request.
  ListenerId addBackHandler(std::function<bool()> handler);
  void removeBackHandler(ListenerId id);
  bool handleBackRequest();

  Element* rootElement() const { return root_.get(); }
  RenderBox* renderView() const;
  FocusManager& focusManager() { return *focus_; }
  Duration now() const;

  void scheduleBuildFor(Element* element);
  void forgetElement(Element* element);
  void buildScope();

 private:
  struct PointerState;
  void runTap(PointerState& state);

  std::unique_ptr<Element> root_;
  std::unique_ptr<RenderBox> view_;
  MediaQueryData media_;
  WidgetRef app_;
  Canvas* canvas_ = nullptr;
  std::function<void()> requestFrame_;
  bool frameScheduled_ = false;
  bool inFrame_ = false;
  int frames_ = 0;
  std::vector<Element*> dirty_;
  std::vector<std::function<void(Duration)>> postFrame_;
  std::vector<Completer<void>> endOfFrame_;
  std::vector<Ticker*> tickers_;
  std::map<int, std::unique_ptr<PointerState>> pointers_;
  std::vector<std::pair<ListenerId, std::function<bool()>>> backHandlers_;
  ListenerId nextBackId_ = 1;
  std::unique_ptr<FocusManager> focus_;
  TimePoint start_;
  WidgetsBinding* previous_ = nullptr;
};

}  // namespace toolkit
