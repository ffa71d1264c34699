/*
 * Scroll views, from the offset itself to the lazily built lists. Drags, wheel steps and
 * controllers all move a ScrollPosition, which clamps the offset, pushes it into the render
 * viewport and asks for layout; layout reports the real extents back through applyMetrics. While
 * laying out, the slivers ask LazySliverElement for the children they need and then let the others
 * go. CustomScrollViewState owns the position and sends its notifications up the tree. ListView,
 * GridView and SingleChildScrollView only assemble slivers for a CustomScrollView.
 */
#include "toolkit/widgets/scroll.h"

#include <map>

#include "toolkit/widgets/binding.h"

namespace toolkit {

// ---- ScrollPosition -----------------------------------------------------------------------

ScrollPosition::~ScrollPosition() {
  // The ticker's callback holds `this`, so it has to stop here. Completing the future releases
  // anyone still waiting for animateTo.
  if (animation_) animation_->stop();
  if (animationDone_ && !animationDone_->isCompleted()) animationDone_->complete();
}

void ScrollPosition::setPixels(double value, bool notify) {
  // Before the first layout the end is unknown, so only the lower bound applies. Later, with a
  // maximum of 300, 500 becomes 300 and -20 becomes 0.
  double clamped = hasDimensions_ ? std::clamp(value, 0.0, max_) : std::max(0.0, value);
  // An offset already at the limit causes no layout and no notification.
  if (clamped == pixels_) return;
  double delta = clamped - pixels_;
  pixels_ = clamped;
  // The viewport alone is laid out again: its size stays, only what it shows moves.
  if (render_) {
    render_->offset = pixels_;
    render_->markNeedsLayoutInPlace();
  }
  if (auto* b = WidgetsBinding::maybeInstance()) render_ ? b->scheduleLayoutInPlace() : b->scheduleFrame();
  if (notify) send(ScrollNotificationKind::update, delta);
  notifyListeners();
}

void ScrollPosition::send(ScrollNotificationKind kind, double delta) {
  if (onNotification) onNotification({kind, metrics(), delta});
}

void ScrollPosition::finishAnimation() {
  // Runs before each new movement, so that a running animation cannot pull the offset back. The
  // waiting future completes although the target was not reached.
  if (animation_) animation_->stop();
  if (animationDone_ && !animationDone_->isCompleted()) animationDone_->complete();
}

// Start and end are sent even when clamping leaves the offset where it was; only the update
// between them is then missing.
void ScrollPosition::jumpTo(double value) {
  finishAnimation();
  send(ScrollNotificationKind::start, 0);
  setPixels(value, true);
  send(ScrollNotificationKind::end, 0);
}

Future<void> ScrollPosition::animateTo(double value, Duration duration, Curve curve) {
  finishAnimation();
  animationDone_.emplace();
  // This run keeps its own copy of the completer, while finishAnimation completes through the
  // member, so copies have to share one state.
  Completer<void> done = *animationDone_;
  double from = pixels_;
  send(ScrollNotificationKind::start, 0);
  animation_ = std::make_unique<Ticker>([this, from, value, duration, curve, done](Duration elapsed) {
    // A zero duration gives 1 on the first tick, which ends the run there. Otherwise 250 of 1000
    // is 0.25, and a linear move from 100 to 300 stands at 150.
    double t = duration.count() > 0 ? std::min(1.0, double(elapsed.count()) / double(duration.count())) : 1;
    setPixels(lerpDouble(from, value, curve(t)), true);
    if (t >= 1) {
      animation_->stop();
      send(ScrollNotificationKind::end, 0);
      if (!done.isCompleted()) done.complete();
    }
  });
  animation_->start();
  return done.future();
}

void ScrollPosition::dragStart() {
  finishAnimation();
  send(ScrollNotificationKind::start, 0);
}

void ScrollPosition::dragBy(double delta) {
  // Content follows the finger, so a positive delta lowers the offset.
  double wanted = pixels_ - delta;
  setPixels(wanted, true);
  // What clamping cut off is reported as overscroll, negative at the start and positive at the
  // end. At offset 10 a delta of 30 wants -20, lands on 0 and reports -20.
  if (wanted != pixels_ && onNotification) {
    ScrollNotification n{ScrollNotificationKind::overscroll, metrics(), 0};
    n.overscroll = wanted - pixels_;
    onNotification(n);
  }
}

void ScrollPosition::dragEnd() { send(ScrollNotificationKind::end, 0); }

// Takes the results of layout. It stores the offset directly, because setPixels would ask for
// another layout. The first call always counts as a change; plain listeners hear only of a moved
// offset, not of new extents.
void ScrollPosition::applyMetrics(double pixels, double maxScrollExtent, double viewportDimension) {
  bool changed = !hasDimensions_ || max_ != maxScrollExtent || viewport_ != viewportDimension;
  hasDimensions_ = true;
  max_ = maxScrollExtent;
  viewport_ = viewportDimension;
  bool moved = pixels != pixels_;
  pixels_ = pixels;
  if (changed || moved) send(ScrollNotificationKind::metrics, 0);
  if (moved) notifyListeners();
}

// ---- ScrollController ---------------------------------------------------------------------

ScrollController::~ScrollController() {
  // The listeners capture this controller, so those on positions still attached must go with it.
  for (auto& [p, id] : positions_) p->removeListener(id);
}

// With several views attached, the one attached first answers.
ScrollPosition& ScrollController::position() const {
  if (positions_.empty()) throw std::logic_error("ScrollController not attached to any scroll view");
  return *positions_.front().first;
}

void ScrollController::attach(ScrollPosition* position) {
  ListenerId id = position->addListener([this] { notifyListeners(); });
  positions_.emplace_back(position, id);
}

void ScrollController::detach(ScrollPosition* position) {
  std::erase_if(positions_, [&](auto& p) {
    if (p.first != position) return false;
    position->removeListener(p.second);
    return true;
  });
}

// ---- Lazy slivers -------------------------------------------------------------------------

SliverChildBuilder SliverChildBuilder::fromList(Widgets children) {
  // Copies of the builder share one list instead of copying the widgets. The index is not checked,
  // so it must lie below the count.
  auto shared = std::make_shared<Widgets>(std::move(children));
  return {int(shared->size()), [shared](BuildContext&, int i) { return (*shared)[std::size_t(i)]; }};
}

namespace {

// Builds the children a lazy sliver asks for during layout, and drops those it lets go.
class LazySliverElement : public RenderObjectElement, public LazyChildManager {
 public:
  // The function picks the child builder out of the current widget, which lets one element class
  // serve both lists and grids.
  explicit LazySliverElement(std::function<const SliverChildBuilder&(const Widget&)> children)
      : childrenOf_(std::move(children)) {}

  void mount(Element* parent) override {
    RenderObjectElement::mount(parent);
    attach();
  }
  void update(WidgetRef w) override {
    RenderObjectElement::update(std::move(w));
    // Nothing is rebuilt here: the flag makes childAt build each child from the new widget when
    // layout asks for it.
    stale_ = true;
    attach();
  }
  void unmount() override {
    for (auto& [i, e] : built_) {
      if (e) e->unmount();
    }
    built_.clear();
    releaseSetAside();
    RenderObjectElement::unmount();
  }
  void syncRenderTree() override {
    for (auto& [i, e] : built_) {
      if (e) e->syncRenderTree();
    }
  }
  void visitChildren(const std::function<void(Element&)>& visit) const override {
    for (auto& [i, e] : built_) {
      if (e) visit(*e);
    }
    for (auto& e : setAside_) visit(*e);
  }

  bool isChildOnstage(const Element& child) const override {
    auto* sliver = static_cast<RenderSliver*>(render_.get());
    RenderBox* r = child.renderObject();
    return r && sliver->isChildOnScreen(r);
  }
  bool isChildTraversable(const Element&) const override { return true; }
  int childCount() override { return childrenOf_(widget()).count; }
  RenderBox* childAt(int index) override {
    // References into a std::map survive insertions and the erasing of other entries, so the slot
    // stays valid while other indexes change.
    auto& slot = built_[index];
    // A fresh child only has its render tree synced, once per pass. While stale_ is set, each
    // request builds it again.
    if (!slot || stale_ || rebuiltIn_.count(index) == 0) {
      if (!slot || stale_) {
        WidgetRef next = childrenOf_(widget()).builder(*this, index);
        // Has to run before updateChild, which can keep state only if the slot already holds the
        // element with the matching key.
        adoptKeyed(index, next);
        slot = updateChild(std::move(slot), next);
      }
      rebuiltIn_.insert(index);
      slot->syncRenderTree();
    }
    RenderBox* r = slot->renderObject();
    if (!r) throw std::logic_error("A lazily built child has no render object");
    return r;
  }
  // Closes a layout pass: children outside first (included) to end (excluded) are unmounted.
  // Elements set aside wait until now, since a later index could still have claimed them.
  void releaseExcept(int first, int end) override {
    for (auto it = built_.begin(); it != built_.end();) {
      if (it->first < first || it->first >= end) {
        if (it->second) it->second->unmount();
        it = built_.erase(it);
      } else {
        ++it;
      }
    }
    releaseSetAside();
    // Every child in range has been rebuilt against the current widget by now.
    bool allFresh = true;
    for (auto& [i, e] : built_) allFresh = allFresh && rebuiltIn_.count(i);
    // A kept child that was not asked for in this pass leaves the flag on, so it is still built
    // from the new widget when its turn comes.
    if (allFresh) stale_ = false;
    rebuiltIn_.clear();
  }

 protected:
  // Children are built in childAt during layout, so a rebuild has nothing to do.
  void performRebuild() override {}

 private:
  void attach();
  // A keyed child that moved to `index` keeps its element (and its state): the element that
  // stood at `index` is set aside for an index laid out later in this pass, and the one of the
  // new child's key is taken from those set aside or from an index not laid out yet.
  void adoptKeyed(int index, const WidgetRef& next) {
    // Going from A, B, C to C, A, B, all keyed: index 0 sets A aside and takes C from slot 2;
    // index 1 sets B aside and takes A back; index 2 finds its slot empty and takes B. No state is
    // lost.
    auto& slot = built_[index];
    if (slot && next && Widget::canUpdate(slot->widget(), *next)) return;
    if (slot) setAside_.push_back(std::move(slot));
    if (next && !next->key.empty()) slot = takeKeyed(index, *next);
  }
  std::unique_ptr<Element> takeKeyed(int index, const Widget& next) {
    for (auto it = setAside_.begin(); it != setAside_.end(); ++it) {
      if (!Widget::canUpdate((*it)->widget(), next)) continue;
      std::unique_ptr<Element> found = std::move(*it);
      setAside_.erase(it);
      return found;
    }
    for (auto& [other, element] : built_) {
      // Indexes already handled in this pass keep their elements; taking one would empty a slot
      // that layout has used.
      if (other == index || !element || rebuiltIn_.count(other) != 0) continue;
      // The move leaves a null entry in built_, which is why loops over it test the pointer.
      if (Widget::canUpdate(element->widget(), next)) return std::move(element);
    }
    return nullptr;
  }
  // Those set aside that no index took (elements without a key are never taken).
  void releaseSetAside() {
    for (auto& e : setAside_) e->unmount();
    setAside_.clear();
  }
  std::function<const SliverChildBuilder&(const Widget&)> childrenOf_;
  std::map<int, std::unique_ptr<Element>> built_;
  std::vector<std::unique_ptr<Element>> setAside_;
  std::set<int> rebuiltIn_;
  bool stale_ = false;
};

void LazySliverElement::attach() {
  if (auto* list = dynamic_cast<RenderSliverList*>(render_.get())) list->manager = this;
  if (auto* grid = dynamic_cast<RenderSliverGrid*>(render_.get())) grid->manager = this;
}

}  // namespace

std::unique_ptr<RenderBox> SliverList::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderSliverList>();
  updateRenderObject(context, *r);
  return r;
}

void SliverList::updateRenderObject(BuildContext&, RenderBox& r) const { static_cast<RenderSliverList&>(r).itemExtent = itemExtent; }

std::unique_ptr<Element> SliverList::createElement() const {
  return std::make_unique<LazySliverElement>(
      [](const Widget& w) -> const SliverChildBuilder& { return static_cast<const SliverList&>(w).children; });
}

std::unique_ptr<RenderBox> SliverGrid::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderSliverGrid>();
  updateRenderObject(context, *r);
  return r;
}

void SliverGrid::updateRenderObject(BuildContext&, RenderBox& r) const { static_cast<RenderSliverGrid&>(r).delegate = grid; }

std::unique_ptr<Element> SliverGrid::createElement() const {
  return std::make_unique<LazySliverElement>(
      [](const Widget& w) -> const SliverChildBuilder& { return static_cast<const SliverGrid&>(w).children; });
}

// ---- Scroll views -------------------------------------------------------------------------

namespace {

class Viewport : public RenderWidget<RenderViewport> {
 public:
  Viewport(ScrollPosition* position, Axis axis, bool shrinkWrap, Widgets slivers)
      : position(position), axis(axis), shrinkWrap(shrinkWrap), slivers(std::move(slivers)) {}
  void configure(RenderViewport& r) const override {
    r.axis = axis;
    r.shrinkWrap = shrinkWrap;
    // Read from the position on each configure, so a rebuild keeps the place.
    r.offset = position->pixels();
    ScrollPosition* p = position;
    r.onMetrics = [p](double offset, double max, double extent) { p->applyMetrics(offset, max, extent); };
    // Gives the position direct access to the render object, so scrolling needs no widget rebuild.
    position->attachRender(&r);
  }
  Widgets childWidgets() const override { return slivers; }
  std::unique_ptr<Element> createElement() const override;
  ScrollPosition* position;
  Axis axis;
  bool shrinkWrap;
  Widgets slivers;
};

// Slivers scrolled out of the window count as offstage.
class ViewportElement : public RenderObjectElement {
 public:
  bool isChildOnstage(const Element& child) const override {
    RenderBox* r = child.renderObject();
    return r && static_cast<RenderViewport*>(render_.get())->isChildOnScreen(r);
  }
  bool isChildTraversable(const Element&) const override { return true; }
  // Marks the element for the depth count of notifications and for insideScrollWindows.
  bool isScrollViewport() const override { return true; }
  // Moves the window the least that shows `box` whole (its start, when it is longer).
  void reveal(const RenderBox& box) const;
};

std::unique_ptr<Element> Viewport::createElement() const { return std::make_unique<ViewportElement>(); }

void ViewportElement::reveal(const RenderBox& box) const {
  // Room beyond the box, so that a focus ring around it shows too.
  constexpr double kMargin = 8;
  const auto* viewport = static_cast<const RenderViewport*>(render_.get());
  // Without both sizes there is nothing to compare.
  if (!viewport->hasSize() || !box.hasSize()) return;
  ScrollPosition* position = static_cast<const Viewport&>(widget()).position;
  const Offset at = box.localToGlobal() - viewport->localToGlobal();
  // Measured from the window's own start, so 0 to `window` is the visible stretch.
  const double start = (viewport->axis == Axis::vertical ? at.dy : at.dx) - kMargin;
  const double end = start + box.size().along(viewport->axis) + 2 * kMargin;
  const double window = viewport->viewportExtent();
  double move = 0;
  if (start < 0) {
    move = start;
  } else if (end > window) {
    // In a window of 400, a box at 380 of length 50 spans 372 to 438 with margins and moves by 38.
    // One at 100 of length 600 spans 92 to 708; the smaller value, 92, brings its start to the
    // edge instead of its end.
    move = std::min(start, end - window);
  }
  if (move != 0) position->jumpTo(position->pixels() + move);
}

class CustomScrollViewState : public State<CustomScrollView> {
 public:
  void initState() override {
    const auto& o = widget().options;
    // Shared, because each notification carries the position along and may keep it longer than
    // this state lives.
    position_ = std::make_shared<ScrollPosition>(o.scrollDirection, o.controller ? o.controller->initialScrollOffset : 0);
    position_->onNotification = [this](const ScrollNotification& n) { notify(n); };
    if (o.controller) o.controller->attach(position_.get());
  }
  void didUpdateWidget(const CustomScrollView& old) override {
    // Only the link changes: the position stays, and with it the offset.
    if (old.options.controller != widget().options.controller) {
      if (old.options.controller) old.options.controller->detach(position_.get());
      if (widget().options.controller) widget().options.controller->attach(position_.get());
    }
  }
  void dispose() override {
    if (widget().options.controller) widget().options.controller->detach(position_.get());
    // The callback captures this state, and the position may outlive it.
    position_->onNotification = nullptr;
  }
  WidgetRef build(BuildContext&) override {
    const auto& o = widget().options;
    ScrollPosition* p = position_.get();
    bool always = o.alwaysScrollable;
    // Asked at each event, so it follows the latest extents. Before the first layout a drag is
    // allowed; after that, content that fits takes drags only with alwaysScrollable.
    auto canDrag = [p, always] { return always || !p->hasContentDimensions() || p->maxScrollExtent() > 0; };
    Axis axis = o.scrollDirection;
    GestureDetectorOptions g;
    g.dragAxis = axis;
    g.onDragStart = [p, canDrag](const DragDetails&) {
      if (canDrag()) p->dragStart();
    };
    g.onDragUpdate = [p, canDrag, axis](const DragDetails& d) {
      if (canDrag()) p->dragBy(axis == Axis::vertical ? d.delta.dy : d.delta.dx);
    };
    g.onDragEnd = [p, canDrag](const DragDetails&) {
      if (canDrag()) p->dragEnd();
    };
    // A wheel across this view's axis is left to the views around it.
    g.onScroll = [p, axis](Offset delta) {
      const double along = axis == Axis::vertical ? delta.dy : delta.dx;
      if (along == 0) return false;
      // A wheel delta is added, where a drag delta is subtracted: 40 takes the offset from 100 to
      // 140. The step counts as taken even when clamping holds the view still.
      p->jumpTo(p->pixels() + along);
      return true;
    };
    g.behavior = HitTestBehavior::opaque;
    // Without user scrolling there is no detector, but a controller can still move the position.
    if (!o.userScrollable) return Viewport(p, axis, o.shrinkWrap, widget().slivers);
    g.child = Viewport(p, axis, o.shrinkWrap, widget().slivers);
    return GestureDetector(std::move(g));
  }

 private:
  // Up the tree, each listener told how many scroll views lie between it and this one.
  void notify(ScrollNotification n) {
    n.position = position_;
    // A scrolling name sends three at each step: the walk up asks each element cheaply first.
    for (Element* e = context().parent(); e; e = e->parent()) {
      if (e->listensForNotifications()) {
        if (auto* l = dynamic_cast<NotificationListenerElement<ScrollNotification>*>(e)) {
          if (l->handle(n)) return;
        }
      }
      // Counted after the element has been asked. The walk begins above this view, so its own
      // viewport does not count, and a listener outside one enclosing scroll view sees one more
      // than a listener inside it.
      if (e->isScrollViewport()) ++n.depth;
    }
  }
  std::shared_ptr<ScrollPosition> position_;
};

}  // namespace

std::unique_ptr<StateBase> CustomScrollView::createState() const { return std::make_unique<CustomScrollViewState>(); }

void showOnScreen(Element& element) {
  RenderBox* box = element.renderObject();
  if (box == nullptr) return;
  // Goes from the innermost viewport outwards, so that nested views each bring the box into their
  // own window.
  for (Element* e = element.parent(); e != nullptr; e = e->parent()) {
    if (auto* viewport = dynamic_cast<ViewportElement*>(e)) viewport->reveal(*box);
  }
}

// True when the element overlaps the window of each enclosing viewport that has a size. A partial
// overlap is enough, and with no viewport above the answer is true.
bool insideScrollWindows(const Element& element) {
  const RenderBox* box = element.renderObject();
  if (box == nullptr || !box->hasSize()) return true;  // not laid out yet: nothing known
  const Rect area = box->globalRect();
  for (const Element* e = element.parent(); e != nullptr; e = e->parent()) {
    if (!e->isScrollViewport()) continue;
    const RenderBox* viewport = e->renderObject();
    if (viewport->hasSize() && !viewport->globalRect().overlaps(area)) return false;
  }
  return true;
}

namespace {
// The key stays on the outer widget; a GlobalKey on two elements would clash.
ScrollViewOptions innerOptions(ScrollViewOptions o) {
  o.key = {};
  return o;
}
}  // namespace

WidgetRef SingleChildScrollView::build(BuildContext&) const {
  ScrollViewOptions inner = innerOptions(options);
  // Set whatever the caller's options say.
  inner.shrinkWrap = true;
  return CustomScrollView({SliverPadding(options.padding, SliverToBoxAdapter(child))}, std::move(inner));
}

// The base class is initialised first, so it reads o.key before o is moved into options.
ListView::ListView(Widgets children, ScrollViewOptions o, std::optional<double> itemExtent)
    : StatelessWidget(o.key), children(SliverChildBuilder::fromList(std::move(children))), options(std::move(o)),
      itemExtent(itemExtent) {}

ListView ListView::builder(int itemCount, IndexedWidgetBuilder itemBuilder, ScrollViewOptions o,
                           std::optional<double> itemExtent) {
  // Starts from an empty list and swaps in the builder, so items are made only when layout asks
  // for them.
  ListView v({}, std::move(o), itemExtent);
  v.children = {itemCount, std::move(itemBuilder)};
  return v;
}

WidgetRef ListView::build(BuildContext&) const {
  // The padding is a sliver too, so it scrolls with the content instead of framing the window.
  return CustomScrollView({SliverPadding(options.padding, SliverList(children, itemExtent))}, innerOptions(options));
}

WidgetRef GridView::build(BuildContext&) const {
  return CustomScrollView({SliverPadding(options.padding, SliverGrid(grid, children))}, innerOptions(options));
}

}  // namespace toolkit
