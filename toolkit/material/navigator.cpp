/*
 * Keeps a stack of routes and shows it as a stack of widgets: a push or pop changes routes_ inside
 * setState, and the rebuild wraps each route in a keyed RouteEntry under one RouteStack. Code
 * inside a page reaches its route or navigator by walking up the element tree from its context.
 * Back requests and maybePop put the question to the top route's will-pop callbacks before pop
 * takes it off. The future handed out by a push completes only after the pop's frame.
 */
#include "toolkit/material/navigator.h"

#include <stdexcept>

#include "toolkit/rendering/render_flex.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/gesture_detector.h"

namespace toolkit {

namespace {

// Adds no behaviour: the distinct type is what maybeOf looks for with dynamic_cast.
class NavigatorElement : public StatefulElement {};

// Shows the routes from the last opaque one upwards; the ones below keep their state.
class RenderRouteStack : public RenderStack {
 public:
  std::size_t firstVisible = 0;
  bool isChildVisible(const RenderBox* child) const override {
    const auto& kids = children();
    for (std::size_t i = 0; i < kids.size(); ++i) {
      if (kids[i] == child) return i >= firstVisible;
    }
    // A box that is not among the children counts as visible.
    return true;
  }
};

class RouteStackElement : public RenderObjectElement {
 public:
  // Applies the render stack's rule to elements, with the index read from the current widget so
  // that both sides agree.
  bool isChildOnstage(const Element& child) const override;
  // The keyboard stays in the top route: a dialog keeps it from the page below.
  bool isChildTraversable(const Element& child) const override {
    return !childElements().empty() && childElements().back().get() == &child;
  }
};

class RouteStack : public MultiChildRenderWidget<RenderRouteStack> {
 public:
  RouteStack(Widgets children, std::size_t firstVisible)
      : MultiChildRenderWidget(std::move(children)), firstVisible(firstVisible) {}
  void configure(RenderRouteStack& r) const override {
    r.fit = StackFit::expand;
    r.firstVisible = firstVisible;
  }
  std::unique_ptr<Element> createElement() const override { return std::make_unique<RouteStackElement>(); }
  std::size_t firstVisible;
};

bool RouteStackElement::isChildOnstage(const Element& child) const {
  std::size_t first = static_cast<const RouteStack&>(widget()).firstVisible;
  const auto& kids = childElements();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (kids[i].get() == &child) return i >= first;
  }
  return true;
}

// Ties a place in the tree to its route: Route::of recognises this widget on the way up and
// returns the shared pointer it holds.
class RouteEntry : public StatelessWidget {
 public:
  RouteEntry(std::shared_ptr<Route> route, Key key) : StatelessWidget(std::move(key)), route(std::move(route)) {}
  WidgetRef build(BuildContext& context) const override { return route->build(context); }
  std::shared_ptr<Route> route;
};

}  // namespace

WidgetRef ModalBarrier::build(BuildContext&) const {
  // Copied out so that the tap handler holds the callback itself and not a pointer to this widget,
  // which a rebuild may replace.
  std::function<void()> tapped = onTap;
  return GestureDetector({.onTap = [tapped] {
                            if (tapped) tapped();
                          },
                          .behavior = HitTestBehavior::opaque,
                          .child = ColoredBox(color, SizedBox::expand())});
}

WidgetRef PopupRoute::build(BuildContext& context) {
  bool dismissible = dismissible_;
  WidgetRef barrier = ModalBarrier(
      barrierColor_,
      [&context, dismissible] {
        // The context is the route entry's own, so the search finds the navigator that shows this
        // route. It is held by reference and must outlive the handler.
        if (dismissible) Navigator::of(context).pop();
      },
      Key("modal-barrier"));
  // Hits on the content stay with it and never reach the barrier or the routes below.
  WidgetRef content = GestureDetector({.behavior = HitTestBehavior::opaque, .child = builder_(context)});
  // The barrier comes first so that the content lies over it.
  return Stack({barrier, layoutContent(context, content)}, {.fit = StackFit::expand});
}

std::unique_ptr<StateBase> Navigator::createState() const { return std::make_unique<NavigatorState>(); }
std::unique_ptr<Element> Navigator::createElement() const { return std::make_unique<NavigatorElement>(); }

NavigatorState* Navigator::maybeOf(BuildContext& context, bool root) {
  NavigatorState* found = nullptr;
  for (Element* e = &context; e; e = e->parent()) {
    // The starting element itself is skipped, so a navigator asking from its own context gets the
    // enclosing one, which isCovered needs. With root the walk goes on and the last match, the
    // outermost, wins.
    if (auto* n = dynamic_cast<NavigatorElement*>(e); n && e != &context) {
      found = static_cast<NavigatorState*>(&n->state());
      if (!root) break;
    }
  }
  return found;
}

NavigatorState& Navigator::of(BuildContext& context, bool root) {
  NavigatorState* s = maybeOf(context, root);
  if (!s) throw std::logic_error("No navigator above this context");
  return *s;
}

void Navigator::pop(BuildContext& context, std::any result) { of(context).pop(std::move(result)); }

void NavigatorState::initState() {
  if (widget().options.home) pushRoute(std::make_shared<PageRoute>(widget().options.home));
  // Handlers are asked innermost first: a navigator under another navigator's dialog leaves
  // the request to that dialog.
  backHandler_ = WidgetsBinding::instance().addBackHandler([this] {
    // False passes the request on to another handler.
    if (!isOnstage() || isCovered() || routes_.empty()) return false;
    // The request is used up here although nothing closes, so no outer handler acts on it.
    if (!routes_.back()->closesOnBack()) return true;
    // A lone first route has nothing to pop; it takes the request only when it has callbacks to
    // ask.
    if (!canPop() && !routes_.back()->hasWillPop()) return false;
    // The callbacks may answer later, so the request counts as handled before the outcome is
    // known.
    unawaited(maybePop());
    return true;
  });
}

void NavigatorState::dispose() {
  if (auto* b = WidgetsBinding::maybeInstance()) b->removeBackHandler(backHandler_);
  // Nobody is left to pop the routes still open: their waiters are freed, never resumed.
  for (const auto& route : routes_) route->done_.abandon();
}

bool NavigatorState::isOnstage() const {
  const Element* e = &context();
  // Moves up with e one step below p, since each parent is asked about the child on this path. One
  // refusal at any level is enough.
  for (const Element* p = e->parent(); p; e = p, p = p->parent()) {
    if (!p->isChildOnstage(*e)) return false;
  }
  return true;
}

// Looks for the route this navigator sits in and checks that it is on top of its owner, then
// repeats the check for the owner. With a dialog over the page that holds this navigator, the
// owner's top is the dialog, not the page, so the answer is true. The outermost navigator has no
// holder and is not covered.
bool NavigatorState::isCovered() {
  std::shared_ptr<Route> holder = Route::of(context());
  NavigatorState* owner = Navigator::maybeOf(context());
  if (!holder || !owner) return false;
  if (owner->routes_.empty() || owner->routes_.back() != holder) return true;
  return owner->isCovered();
}

WidgetRef NavigatorState::build(BuildContext&) {
  Widgets children;
  std::size_t firstVisible = 0;
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    children.push_back(RouteEntry(routes_[i], routes_[i]->key_));
    // The last opaque route wins: page, page, dialog gives 1, so the second page shows under the
    // dialog.
    if (routes_[i]->opaque()) firstVisible = i;
  }
  return RouteStack(std::move(children), firstVisible);
}

Future<std::any> NavigatorState::pushRoute(std::shared_ptr<Route> route) {
  // The counter only rises, so a new route does not take over the key, and with it the state, of
  // one that was popped.
  route->key_ = Key("route#" + std::to_string(nextKey_++));
  // Taken first, because the push below moves the pointer out of route.
  Future<std::any> result = route->popped();
  setState([&] { routes_.push_back(std::move(route)); });
  return result;
}

Future<std::any> NavigatorState::pushNamed(const std::string& name) {
  std::shared_ptr<Route> route = widget().options.onGenerateRoute ? widget().options.onGenerateRoute(name) : nullptr;
  if (!route) throw std::invalid_argument("No route named " + name);
  return pushRoute(std::move(route));
}

void NavigatorState::pop(std::any result) {
  if (!canPop()) return;
  std::shared_ptr<Route> top = routes_.back();
  setState([&] { routes_.pop_back(); });
  // Completed once the route has left the tree, so a caller may free what the route used.
  auto value = std::make_shared<std::any>(std::move(result));
  WidgetsBinding& binding = WidgetsBinding::instance();
  // The callback shares ownership of the route, which keeps it alive until its future is
  // completed.
  binding.addPostFrameCallback([top, value](Duration) { top->done_.complete(std::move(*value)); });
  // Makes sure that a frame comes for the callback to follow.
  binding.scheduleFrame();
}

Future<bool> NavigatorState::maybePop(std::any result) {
  if (routes_.empty()) co_return false;
  std::shared_ptr<Route> top = routes_.back();
  if (top->hasWillPop()) {
    bool allowed = co_await whileMounted(top->willPop());
    if (!allowed) co_return true;
  }
  // The stack may have changed while the callbacks were deciding, so only the route that was asked
  // may be popped.
  if (!canPop() || routes_.back() != top) co_return false;
  pop(std::move(result));
  co_return true;
}

Future<bool> Navigator::maybePop(BuildContext& context, std::any result) { return of(context).maybePop(std::move(result)); }

ListenerId Route::addWillPop(WillPopCallback callback) {
  ListenerId id = nextWillPop_++;
  willPop_.emplace_back(id, std::move(callback));
  return id;
}

void Route::removeWillPop(ListenerId id) {
  std::erase_if(willPop_, [id](const auto& p) { return p.first == id; });
}

Future<bool> Route::willPop() {
  // Works on a copy, since callbacks may be added or removed while one is awaited. The latest
  // added is asked first, and the first refusal ends the round.
  auto callbacks = willPop_;
  for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) {
    bool allowed = co_await it->second();
    if (!allowed) co_return false;
  }
  co_return true;
}

std::shared_ptr<Route> Route::of(BuildContext& context) {
  for (Element* e = &context; e; e = e->parent()) {
    if (auto* entry = dynamic_cast<const RouteEntry*>(&e->widget())) return entry->route;
  }
  return nullptr;
}

namespace {
class WillPopScopeState : public State<WillPopScope> {
 public:
  void initState() override {
    route_ = Route::of(context());
    if (route_) {
      // The callback reads the widget when asked, so a rebuilt scope answers with its newest
      // onWillPop. It captures this and has to be removed in dispose.
      id_ = route_->addWillPop([this]() -> Future<bool> {
        auto ask = widget().options.onWillPop;
        return ask ? ask() : Future<bool>::value(true);
      });
    }
  }
  void dispose() override {
    if (route_) route_->removeWillPop(id_);
  }
  WidgetRef build(BuildContext&) override { return widget().options.child; }

 private:
  std::shared_ptr<Route> route_;
  ListenerId id_ = 0;
};
}  // namespace

std::unique_ptr<StateBase> WillPopScope::createState() const { return std::make_unique<WillPopScopeState>(); }

void NavigatorState::popUntilFirst() {
  popUntil([](const Route&) { return false; });
}

// Calls pop directly, so will-pop callbacks are not asked. With four routes and keep true for the
// second, two are popped; the first route stays even if keep refuses it.
void NavigatorState::popUntil(const std::function<bool(const Route&)>& keep) {
  while (canPop() && !keep(*routes_.back())) pop();
}

}  // namespace toolkit
