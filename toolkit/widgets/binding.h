#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/async/future.h"
#include "toolkit/async/timer.h"
#include "toolkit/foundation/change_notifier.h"
#include "toolkit/rendering/frame_damage.h"
#include "toolkit/rendering/render_basic.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/focus.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/mouse_region.h"

namespace toolkit {

class Ticker;
class FocusManager;

// States of the application as the embedding reports them; detached: the view is gone and the
// program is about to end.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// Hears application-wide events of the binding.
class WidgetsBindingObserver {
 public:
  virtual ~WidgetsBindingObserver() = default;
  virtual void didChangeAppLifecycleState(AppLifecycleState state) { (void)state; }
};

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
  // Paints the tree into a canvas (whose drawnArea, if any, it may keep to).
  using FramePaint = std::function<void(Canvas&)>;
  // Instead of a canvas: each frame, after layout, hands what changed on the surface since the
  // last frame handed over (the first one: all of it) and the tree's paint to `presenter`.
  using FramePresenter = std::function<void(const FrameDamage& damage, const FramePaint& paint)>;
  void setFramePresenter(FramePresenter presenter) { presenter_ = std::move(presenter); }
  // How a requested frame gets drawn. Default: drawFrame() is posted to the current loop.
  void setFrameRequestHandler(std::function<void()> handler) { requestFrame_ = std::move(handler); }

  void scheduleFrame();
  // A frame for boxes marked to be laid out in place (RenderBox::markNeedsLayoutInPlace): unless
  // it has more to do (builds, animations, any other frame asked for), it lays out those alone.
  void scheduleLayoutInPlace();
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

  // ---- Input from the embedding; positions in logical pixels of the surface ----
  // down / move / up / cancel drive taps, long presses and drags; hover is a move with no
  // button pressed; exit: the pointer left the surface. Moves of any kind update the hover
  // state of MouseRegions; scroll is a wheel turn (see dispatchScroll).
  void dispatchPointer(const PointerEvent& event);
  // A wheel or touchpad scroll at `position`: positive dy moves the content up (towards its
  // end), as turning the wheel towards the user does; one wheel notch is about 50 px.
  void dispatchScroll(Offset position, Offset delta);
  // A click of the secondary (right) button released at `position`: the innermost target that
  // wants it takes it (a context menu).
  void dispatchSecondaryTap(Offset position);
  // A key press for the focused node (editing and navigation keys). True when it was handled.
  bool dispatchKey(const KeyEvent& event);
  // Typed text (after keyboard layout and input method) for the focused node, as character
  // key events; control characters are dropped (Enter, Backspace and Tab come as keys).
  bool dispatchText(std::string_view utf8);
  // Drops pointer state (a long press timer, a drag) without delivering.
  void cancelPointers();

  // The cursor the innermost hovered MouseRegion asks for; the handler hears every change.
  MouseCursor mouseCursor() const { return cursor_; }
  void setMouseCursorHandler(std::function<void(MouseCursor)> handler) { cursorHandler_ = std::move(handler); }
  // By a region as it goes away.
  void forgetMouseRegion(RenderMouseRegion* region);

  // Observers hear lifecycle changes in the order they were added; one may remove itself (or
  // another) while it is told.
  void addObserver(WidgetsBindingObserver* observer);
  void removeObserver(WidgetsBindingObserver* observer);
  // By the embedding; observers hear every change of state.
  void handleAppLifecycleStateChanged(AppLifecycleState state);
  std::optional<AppLifecycleState> lifecycleState() const { return lifecycle_; }

  // The innermost handler that returns true takes a back request.
  ListenerId addBackHandler(std::function<bool()> handler);
  void removeBackHandler(ListenerId id);
  bool handleBackRequest();

  Element* rootElement() const { return root_.get(); }
  RenderBox* renderView() const;
  FocusManager& focusManager() { return *focus_; }
  Duration now() const;

  void scheduleBuildFor(Element* element);
  // An element built its children (its render objects may have changed): the next frame lays out
  // the whole tree.
  void noteRebuilt() { treeChanged_ = true; }
  void forgetElement(Element* element);
  void buildScope();

 private:
  struct PointerState;
  void runTap(PointerState& state);
  void updateHover(const PointerEvent& event, bool moved);
  void clearHover(const PointerEvent& event);
  void present();
  void requestFrame();

  std::unique_ptr<Element> root_;
  std::unique_ptr<RenderBox> view_;
  MediaQueryData media_;
  WidgetRef app_;
  Canvas* canvas_ = nullptr;
  FramePresenter presenter_;
  std::function<void()> requestFrame_;
  bool frameScheduled_ = false;
  bool layoutInPlaceOnly_ = false;  // the frame scheduled was asked for by scheduleLayoutInPlace alone
  bool treeChanged_ = true;         // elements were built since the last layout of the whole tree
  bool inFrame_ = false;
  int frames_ = 0;
  std::vector<Element*> dirty_;
  std::vector<std::function<void(Duration)>> postFrame_;
  std::vector<Completer<void>> endOfFrame_;
  std::vector<Ticker*> tickers_;
  std::map<int, std::unique_ptr<PointerState>> pointers_;
  std::vector<std::pair<ListenerId, std::function<bool()>>> backHandlers_;
  std::vector<WidgetsBindingObserver*> observers_;
  std::optional<AppLifecycleState> lifecycle_;
  ListenerId nextBackId_ = 1;
  std::unique_ptr<FocusManager> focus_;
  std::vector<RenderMouseRegion*> hovered_;  // deepest first
  std::optional<Offset> hoverPosition_;
  MouseCursor cursor_ = MouseCursor::basic;
  std::function<void(MouseCursor)> cursorHandler_;
  TimePoint start_;
  WidgetsBinding* previous_ = nullptr;
};

}  // namespace toolkit
