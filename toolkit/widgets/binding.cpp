/*
 * Runs one application's frames and input. Requests for a frame are merged into one pending frame,
 * and drawing it ticks animations, rebuilds dirty elements from the top down, lays out, paints,
 * and then runs callbacks and completes waiting futures. Pointer events are hit-tested against the
 * render tree; a press keeps its own state from down to up, and from it come taps, long presses
 * and drags. Callbacks may rebuild the tree at almost any point, so lists and callbacks are copied
 * before use and targets are looked up again in the tree. Bindings nest: a new one becomes current
 * and hands back to the previous one when destroyed.
 */
#include "toolkit/widgets/binding.h"

#include <algorithm>

#include "toolkit/foundation/framework_error.h"
#include "toolkit/widgets/animation.h"
#include "toolkit/widgets/focus.h"

namespace toolkit {

namespace {

WidgetsBinding* g_binding = nullptr;

// Measured in a straight line from the press point. Beyond it a press can no longer be a tap or
// long press; it is also the drag threshold for targets that set no dragSlop.
constexpr double kTouchSlop = 18;
constexpr Duration kLongPressTimeout(500);
constexpr Duration kFrameInterval(16);

// The root of the render tree: its child fills the surface.
class RenderView : public RenderBox {
 public:
  // Whether anything outside every repaint boundary changed since last asked (at first: yes).
  bool takeChangeOutsideBoundaries() {
    // Reading clears the mark, so a second call with no change in between returns false.
    const bool changed = paintDirty();
    clearPaintDirty();
    return changed;
  }

 protected:
  Size performLayout(const BoxConstraints& constraints) override {
    if (RenderBox* c = child()) {
      // Tight constraints leave the child no choice of size: it gets exactly the surface.
      c->layout(BoxConstraints::tight(constraints.biggest()));
      c->parentData.offset = {};
    }
    return constraints.biggest();
  }
};

class RootElement : public ComponentElement {
 public:
  explicit RootElement(WidgetRef child) : child_(std::move(child)) {}
  void setChildWidget(WidgetRef child) {
    child_ = std::move(child);
    rebuild();
  }

 protected:
  WidgetRef build() override { return child_; }

 private:
  WidgetRef child_;
};

class RootWidget : public Widget {
 public:
  // Returns null because runApp creates the RootElement by hand; this widget only gives that
  // element something to hold.
  std::unique_ptr<Element> createElement() const override { return nullptr; }
};

// Compares addresses and never dereferences target, so it can be asked about a listener that a
// rebuild may have destroyed. Each call may walk the whole tree.
bool inTree(const RenderBox* node, const RenderBox* target) {
  if (node == target) return true;
  for (const RenderBox* c : node->children()) {
    if (inTree(c, target)) return true;
  }
  return false;
}

}  // namespace

struct WidgetsBinding::PointerState {
  // Not owned: the render tree may destroy these while the pointer is still down.
  std::vector<RenderPointerListener*> targets;  // deepest first
  Offset down;
  Offset last;
  bool dragging = false;
  bool longPressed = false;
  bool tapPossible = true;
  RenderPointerListener* dragTarget = nullptr;
  // A copy taken when the drag starts, so a rebuild that replaces the listener's gestures doesn't
  // swap callbacks in the middle of a drag.
  GestureCallbacks dragCallbacks;
  Timer longPress;
};

// previous_ takes the old g_binding in the initializer list, before the body overwrites it. start_
// uses the same choice of clock as now(), which measures from it.
WidgetsBinding::WidgetsBinding()
    : view_(std::make_unique<RenderView>()), focus_(std::make_unique<FocusManager>(this)), previous_(g_binding) {
  EventLoop* loop = EventLoop::current();
  start_ = loop ? loop->now() : std::chrono::steady_clock::now();
  g_binding = this;
}

WidgetsBinding::~WidgetsBinding() {
  // Long press timers capture this, so they are cancelled first. The tree is unmounted while
  // g_binding is still unchanged, so code run by unmounting can still reach the current binding.
  for (auto& [id, p] : pointers_) p->longPress.cancel();
  pointers_.clear();
  if (root_) root_->unmount();
  root_.reset();
  for (auto& c : endOfFrame_) {
    if (!c.isCompleted()) c.abandon();
  }
  if (g_binding == this) g_binding = previous_;
}

WidgetsBinding& WidgetsBinding::instance() {
  if (!g_binding) throw std::logic_error("No WidgetsBinding");
  return *g_binding;
}

WidgetsBinding* WidgetsBinding::maybeInstance() { return g_binding; }

Duration WidgetsBinding::now() const {
  EventLoop* loop = EventLoop::current();
  TimePoint t = loop ? loop->now() : std::chrono::steady_clock::now();
  return std::chrono::duration_cast<Duration>(t - start_);
}

void WidgetsBinding::addObserver(WidgetsBindingObserver* observer) {
  if (observer != nullptr && std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void WidgetsBinding::removeObserver(WidgetsBindingObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void WidgetsBinding::handleAppLifecycleStateChanged(AppLifecycleState state) {
  if (lifecycle_ == state) return;
  lifecycle_ = state;
  // Iterating a copy keeps the loop valid when observers are added or removed during it. The
  // lookup below skips one removed by an earlier observer; one added now waits for the next
  // change.
  const std::vector<WidgetsBindingObserver*> observers = observers_;
  for (WidgetsBindingObserver* observer : observers) {
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
      observer->didChangeAppLifecycleState(state);
    }
  }
}

void WidgetsBinding::runApp(WidgetRef app) {
  app_ = std::move(app);
  WidgetRef wrapped = MediaQuery(media_, app_);
  if (!root_) {
    auto root = std::make_unique<RootElement>(wrapped);
    // The root needs its widget before mounting, and root_ is set before mount() so that
    // rootElement() already works while the first build runs.
    root->setWidget(RootWidget());
    root_ = std::move(root);
    root_->mount(nullptr);
  } else {
    // Later calls keep the mounted root and only exchange its child, which rebuilds at once and
    // not in the next frame.
    static_cast<RootElement&>(*root_).setChildWidget(wrapped);
  }
  scheduleFrame();
}

void WidgetsBinding::setMediaQuery(MediaQueryData data) {
  media_ = std::move(data);
  // Wraps the same app in a MediaQuery with the new data. Before the first runApp the data is just
  // stored for it.
  if (root_) runApp(app_);
}

RenderBox* WidgetsBinding::renderView() const { return view_.get(); }

void WidgetsBinding::scheduleFrame() {
  // Cleared even when a frame is already pending, so a full request upgrades an in-place one.
  layoutInPlaceOnly_ = false;
  requestFrame();
}

void WidgetsBinding::scheduleLayoutInPlace() {
  // A pending full frame must stay full, so the flag is set only when this call is what starts the
  // request. Whichever order the two kinds of request come in, the result is a full frame.
  if (!frameScheduled_) layoutInPlaceOnly_ = true;
  requestFrame();
}

void WidgetsBinding::requestFrame() {
  if (frameScheduled_) return;
  // Set before the handler runs: a handler that draws immediately then has its frame counted as
  // scheduled, and drawFrame clears the flag.
  frameScheduled_ = true;
  if (requestFrame_) {
    requestFrame_();
    return;
  }
  if (auto link = currentLoopLink()) {
    // The binding check comes first, so if a different binding is current by then, this one's
    // members aren't touched. frameScheduled_ is false if the frame was drawn by a direct call in
    // the meantime.
    link->postDelayed(kFrameInterval, [this, self = g_binding] {
      if (g_binding == self && frameScheduled_) drawFrame();
    });
  }
}

void WidgetsBinding::scheduleBuildFor(Element* element) {
  dirty_.push_back(element);
  scheduleFrame();
}

// buildScope reads the depth of all listed elements, so one that goes away must leave the list
// first.
void WidgetsBinding::forgetElement(Element* element) { std::erase(dirty_, element); }

void WidgetsBinding::buildScope() {
  // The shallowest element is searched for anew each round, because a rebuild may add or forget
  // entries. With depths 5, 2 and 3 the order is 2, 3, 5; if rebuilding 2 drops the element at 3,
  // it is no longer visited.
  while (!dirty_.empty()) {
    auto it = std::min_element(dirty_.begin(), dirty_.end(),
                               [](Element* a, Element* b) { return a->depth() < b->depth(); });
    Element* e = *it;
    // Erased before rebuild(), which may change dirty_ and invalidate the iterator.
    dirty_.erase(it);
    if (e->mounted() && e->dirty()) e->rebuild();
  }
}

void WidgetsBinding::drawFrame() {
  // A call from inside a frame, such as from a ticker or build, does nothing.
  if (inFrame_) return;
  inFrame_ = true;
  // A frame that only moves what lies inside some boxes (scroll offsets) lays out those boxes.
  const bool inPlace = frameScheduled_ && layoutInPlaceOnly_ && !treeChanged_ && tickers_.empty() && dirty_.empty() &&
                       root_ != nullptr;
  layoutInPlaceOnly_ = false;
  // Reset before any callback runs, so a request made during this frame schedules another one.
  frameScheduled_ = false;
  ++frames_;
  Duration stamp = now();
  // Ticks over a copy, since a tick may add or remove tickers; the lookup skips those already
  // removed.
  auto tickers = tickers_;
  for (Ticker* t : tickers) {
    if (std::find(tickers_.begin(), tickers_.end(), t) != tickers_.end()) t->tick(stamp);
  }
  buildScope();
  // layoutMarkedInPlace() is called only for an in-place frame; when it returns false, the whole
  // tree is laid out after all.
  if (!inPlace || !view_->layoutMarkedInPlace()) {
    if (root_) {
      root_->syncRenderTree();
      std::vector<RenderBox*> top;
      root_->collectRenderObjects(top);
      view_->setChildren(std::move(top));
    }
    view_->layout(BoxConstraints::tight(media_.size));
    treeChanged_ = false;
  }
  // Lazy children built during layout may have dirtied nothing else; their trees are synced
  // by the slivers that built them.
  if (presenter_) {
    // A presenter takes precedence over a canvas. With neither, the frame ends at layout.
    present();
  } else if (canvas_) {
    view_->paint(*canvas_, {});
  }
  // Taken out first, so a callback added by one of these waits for the next frame. Each runs in
  // its own try block, so one that throws doesn't stop the others.
  auto callbacks = std::move(postFrame_);
  postFrame_.clear();
  for (auto& cb : callbacks) {
    try {
      cb(stamp);
    } catch (...) {
      FrameworkError::reportError({.exception = std::current_exception(),
                                   .library = "scheduler library",
                                   .context = "while running a post-frame callback"});
    }
  }
  auto waiting = std::move(endOfFrame_);
  endOfFrame_.clear();
  for (auto& c : waiting) {
    if (!c.isCompleted()) c.complete();
  }
  inFrame_ = false;
  // Layout may have moved content under a resting mouse, so the last position is tested again.
  // This passes moved as false: regions get enter and exit but no onHover. Skipped while a pointer
  // is down.
  if (hoverPosition_ && pointers_.empty()) {
    PointerEvent e;
    e.phase = PointerPhase::hover;
    e.position = *hoverPosition_;
    updateHover(e, false);
  }
  if (hasActiveTickers() || !dirty_.empty()) scheduleFrame();
}

void WidgetsBinding::present() {
  // The tree is painted once to measure damage and again whenever the presenter calls the paint
  // function. damage is a local passed by reference, so a presenter that needs it later must copy
  // it.
  FrameDamage damage = FrameDamage::none();
  DamageCanvas measure(damage);
  view_->paint(measure, {});  // boundaries marked since the last frame paint again here
  if (static_cast<RenderView&>(*view_).takeChangeOutsideBoundaries()) damage.makeWhole();
  presenter_(damage, [this](Canvas& canvas) { view_->paint(canvas, {}); });
}

void WidgetsBinding::addPostFrameCallback(std::function<void(Duration)> callback) {
  // Doesn't request a frame, unlike endOfFrame(): the callback waits until something else causes
  // one.
  postFrame_.push_back(std::move(callback));
}

Future<void> WidgetsBinding::endOfFrame() {
  Completer<void> c;
  endOfFrame_.push_back(c);
  scheduleFrame();
  return c.future();
}

void WidgetsBinding::addTicker(Ticker* ticker) {
  tickers_.push_back(ticker);
  scheduleFrame();
}

void WidgetsBinding::removeTicker(Ticker* ticker) { std::erase(tickers_, ticker); }

bool WidgetsBinding::hasActiveTickers() const { return !tickers_.empty(); }

// ---- Input -------------------------------------------------------------------------------

void WidgetsBinding::dispatchScroll(Offset position, Offset delta) {
  PointerEvent e;
  e.phase = PointerPhase::scroll;
  e.position = position;
  e.delta = delta;
  dispatchPointer(e);
}

bool WidgetsBinding::dispatchKey(const KeyEvent& event) { return focus_->dispatchKey(event); }

bool WidgetsBinding::dispatchText(std::string_view utf8) {
  std::string text;
  for (unsigned char c : utf8) {
    // Bytes of 0x80 and above pass, so multi-byte UTF-8 characters stay whole, while "a\tb"
    // becomes "ab". The unsigned type matters: as negative chars those bytes would fail the first
    // test.
    if (c >= 0x20 && c != 0x7F) text += char(c);
  }
  if (text.empty()) return false;
  return focus_->dispatchKey(KeyEvent{LogicalKey::character, std::move(text)});
}

// ---- Hover --------------------------------------------------------------------------------

void WidgetsBinding::updateHover(const PointerEvent& event, bool moved) {
  hoverPosition_ = event.position;
  HitTestResult hit;
  view_->hitTest(hit, event.position);
  std::vector<RenderMouseRegion*> now;
  for (auto& entry : hit.path) {
    if (auto* r = dynamic_cast<RenderMouseRegion*>(entry.target)) now.push_back(r);
  }
  auto contains = [](const std::vector<RenderMouseRegion*>& v, RenderMouseRegion* r) {
    return std::find(v.begin(), v.end(), r) != v.end();
  };
  // hovered_ and cursor_ are updated before any callback runs. If the path goes from child A in
  // parent P to child B in P, A exits and B enters, while P hears neither.
  std::vector<RenderMouseRegion*> before = std::exchange(hovered_, now);
  // Callbacks may rebuild the tree; a region destroyed meanwhile leaves these lists.
  std::vector<std::function<void(const PointerEvent&)>> calls;
  for (RenderMouseRegion* r : before) {
    if (!contains(now, r) && r->callbacks.onExit) calls.push_back(r->callbacks.onExit);
  }
  // Reversed so that outer regions are entered before the ones inside them; exits run deepest
  // first.
  for (auto it = now.rbegin(); it != now.rend(); ++it) {
    if (!contains(before, *it) && (*it)->callbacks.onEnter) calls.push_back((*it)->callbacks.onEnter);
  }
  if (moved) {
    for (RenderMouseRegion* r : now) {
      if (r->callbacks.onHover) calls.push_back(r->callbacks.onHover);
    }
  }
  MouseCursor cursor = MouseCursor::basic;
  // The deepest region that names a cursor wins; regions without one let an outer region decide.
  for (RenderMouseRegion* r : now) {
    if (r->callbacks.cursor) {
      cursor = *r->callbacks.cursor;
      break;
    }
  }
  bool cursorChanged = cursor != cursor_;
  cursor_ = cursor;
  for (auto& call : calls) call(event);
  if (cursorChanged && cursorHandler_) cursorHandler_(cursor_);
}

void WidgetsBinding::clearHover(const PointerEvent& event) {
  // Without a position, drawFrame stops testing hover after each frame.
  hoverPosition_.reset();
  std::vector<RenderMouseRegion*> before = std::exchange(hovered_, {});
  std::vector<std::function<void(const PointerEvent&)>> calls;
  for (RenderMouseRegion* r : before) {
    if (r->callbacks.onExit) calls.push_back(r->callbacks.onExit);
  }
  bool cursorChanged = cursor_ != MouseCursor::basic;
  cursor_ = MouseCursor::basic;
  for (auto& call : calls) call(event);
  if (cursorChanged && cursorHandler_) cursorHandler_(cursor_);
}

void WidgetsBinding::forgetMouseRegion(RenderMouseRegion* region) {
  std::erase(hovered_, region);
  // Passed down the chain because the region may be hovered in an earlier binding, not the current
  // one.
  if (previous_) previous_->forgetMouseRegion(region);
}

// ---- Gestures -----------------------------------------------------------------------------

void WidgetsBinding::dispatchPointer(const PointerEvent& event) {
  if (event.phase == PointerPhase::down) focus_->notePointerDown();
  if (event.phase == PointerPhase::exit) {
    clearHover(event);
    return;
  }
  if (event.phase != PointerPhase::scroll && event.phase != PointerPhase::cancel) {
    updateHover(event, event.phase == PointerPhase::hover || event.phase == PointerPhase::move);
  }
  if (event.phase == PointerPhase::hover) return;
  if (event.phase == PointerPhase::scroll) {
    HitTestResult hit;
    view_->hitTest(hit, event.position);
    for (auto& entry : hit.path) {
      auto* l = dynamic_cast<RenderPointerListener*>(entry.target);
      if (l && l->gestures.onScroll) {
        // Copied because the call may replace the listener's gestures. Returning false offers the
        // scroll to the next target outward.
        auto cb = l->gestures.onScroll;
        if (cb(event.delta)) return;
      }
    }
    return;
  }
  if (event.phase == PointerPhase::down) {
    auto state = std::make_unique<PointerState>();
    HitTestResult hit;
    view_->hitTest(hit, event.position);
    for (auto& entry : hit.path) {
      if (auto* l = dynamic_cast<RenderPointerListener*>(entry.target)) state->targets.push_back(l);
    }
    state->down = state->last = event.position;
    // A press is not exclusive: it goes to the targets along the path, not just the deepest,
    // unlike taps and drags.
    for (auto* l : std::vector<RenderPointerListener*>(state->targets)) {
      if (l->gestures.onPointerDown && inTree(view_.get(), l)) {
        auto cb = l->gestures.onPointerDown;
        cb(event.position);
      }
    }
    int pointer = event.pointer;
    bool wantsLongPress = std::any_of(state->targets.begin(), state->targets.end(),
                                      [](auto* l) { return bool(l->gestures.onLongPress); });
    if (wantsLongPress) {
      state->longPress = Timer::oneShot(kLongPressTimeout, [this, pointer] {
        // Looked up by id, because the press may have ended before the timer fires.
        auto it = pointers_.find(pointer);
        if (it == pointers_.end()) return;
        PointerState& s = *it->second;
        if (s.dragging || !s.tapPossible) return;
        for (auto* l : s.targets) {
          if (!inTree(view_.get(), l)) continue;
          if (l->gestures.onLongPress) {
            // Set before the callback, so the later up event doesn't also count as a tap.
            s.longPressed = true;
            s.tapPossible = false;
            auto cb = l->gestures.onLongPress;
            cb();
            return;
          }
        }
      });
    }
    pointers_[pointer] = std::move(state);
    return;
  }
  auto it = pointers_.find(event.pointer);
  if (it == pointers_.end()) return;
  PointerState& s = *it->second;
  if (event.phase == PointerPhase::move) {
    Offset delta = event.position - s.last;
    s.last = event.position;
    Offset moved = event.position - s.down;
    // Moving by (12, 16) is a distance of 20 and ends the tap; (6, 8) is 10 and keeps it. Coming
    // back to the press point doesn't restore it.
    if (!s.dragging && moved.distance() > kTouchSlop) {
      s.tapPossible = false;
      s.longPress.cancel();
    }
    if (!s.dragging && moved.distance() > 0) {
      // The innermost target that wants a drag this way takes it once the press moved past
      // its slop.
      for (auto* l : s.targets) {
        if (!inTree(view_.get(), l) || !l->gestures.hasDrag()) continue;
        auto axis = l->gestures.dragAxis;
        // With moved at (5, 12) a vertical target qualifies and a horizontal one is passed over;
        // an exact diagonal suits both.
        bool along = !axis || (*axis == Axis::vertical ? std::abs(moved.dy) >= std::abs(moved.dx)
                                                       : std::abs(moved.dx) >= std::abs(moved.dy));
        if (!along) continue;
        // Stops the search instead of trying outer targets: the innermost fitting one keeps its
        // claim until its own slop is passed, even if an outer one has a smaller slop.
        if (moved.distance() <= l->gestures.dragSlop.value_or(kTouchSlop)) break;
        s.tapPossible = false;
        s.longPress.cancel();
        s.dragging = true;
        s.dragTarget = l;
        s.dragCallbacks = l->gestures;
        if (s.dragCallbacks.onDragStart) s.dragCallbacks.onDragStart({event.position, {}});
        // With a slop of 18 and moves to 10 and then 20 along the axis, the first update reports
        // 20, not 10, so the content catches up with the pointer.
        delta = moved;  // the slop distance counts towards the drag
        break;
      }
    }
    if (s.dragging && inTree(view_.get(), s.dragTarget) && s.dragCallbacks.onDragUpdate) {
      Offset d = delta;
      // A vertical drag that moved by (3, -12) reports (0, -12).
      if (s.dragCallbacks.dragAxis == Axis::vertical) d.dx = 0;
      if (s.dragCallbacks.dragAxis == Axis::horizontal) d.dy = 0;
      s.dragCallbacks.onDragUpdate({event.position, d});
    }
    return;
  }
  // up or cancel
  auto state = std::move(it->second);
  // Removed from the map before callbacks run, so one that calls cancelPointers() can't destroy
  // the state in use here.
  pointers_.erase(it);
  state->longPress.cancel();
  // A cancelled press delivers nothing, and a drag in progress gets no onDragEnd.
  if (event.phase == PointerPhase::cancel) return;
  if (state->dragging) {
    if (inTree(view_.get(), state->dragTarget) && state->dragCallbacks.onDragEnd) {
      state->dragCallbacks.onDragEnd({event.position, {}});
    }
    return;
  }
  if (state->tapPossible && !state->longPressed) runTap(*state);
}

void WidgetsBinding::dispatchSecondaryTap(Offset position) {
  PointerEvent e;
  e.phase = PointerPhase::hover;
  e.position = position;
  // Brings hover up to date with the click position before the tap is delivered.
  updateHover(e, false);
  HitTestResult hit;
  view_->hitTest(hit, position);
  for (auto& entry : hit.path) {
    auto* l = dynamic_cast<RenderPointerListener*>(entry.target);
    if (l && l->gestures.onSecondaryTapUp) {
      auto cb = l->gestures.onSecondaryTapUp;
      cb(position);
      return;
    }
  }
}

void WidgetsBinding::runTap(PointerState& state) {
  for (auto* l : state.targets) {
    if (!inTree(view_.get(), l)) continue;
    // state.last is where the last move (or the down) was, so a press that slid off a target
    // doesn't tap it, though a target further out may still take it.
    if (!l->globalRect().contains(state.last)) continue;
    if (l->gestures.hasTap()) {
      // Both are copied before either runs, since onTapUp may rebuild the tree and destroy the
      // listener.
      auto up = l->gestures.onTapUp;
      auto tap = l->gestures.onTap;
      if (up) up(state.last);
      if (tap) tap();
      return;
    }
  }
}

void WidgetsBinding::cancelPointers() {
  for (auto& [id, p] : pointers_) p->longPress.cancel();
  pointers_.clear();
}

ListenerId WidgetsBinding::addBackHandler(std::function<bool()> handler) {
  ListenerId id = nextBackId_++;
  backHandlers_.emplace_back(id, std::move(handler));
  return id;
}

void WidgetsBinding::removeBackHandler(ListenerId id) {
  std::erase_if(backHandlers_, [id](const auto& p) { return p.first == id; });
}

bool WidgetsBinding::handleBackRequest() {
  // Runs newest first over a copy, so a handler may remove itself while running.
  auto handlers = backHandlers_;
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
    if (it->second()) return true;
  }
  return false;
}

}  // namespace toolkit
