/*
 * Connects focus nodes to the widget tree: a Focus gives its node a place, an activation key
 * handler and a ring, while groups and exclusions shape what traversal finds. FocusState attaches
 * to a node, rebuilds when the node notifies, and undoes its hooks on detach. A node can be
 * supplied from outside and carry another owner's key handler, so the state remembers whether it
 * installed one itself. Work put off until after a frame checks that its element is still alive.
 */
#include "toolkit/widgets/focusable.h"

#include <algorithm>

#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_traversal.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {

namespace {

void paintRing(Canvas& canvas, Size size, const FocusRing& ring, Color color) {
  // The stroke is centred on its path, so half its width is added to keep the inner edge at the
  // outset. Outset 2 and width 2 inflate by 3, and a radius of 4 becomes 7 to stay parallel. A
  // negative radius gives fully rounded ends.
  const double inflate = ring.outset + ring.width / 2;
  const Rect rect = Rect{0, 0, size.width, size.height}.inflate(inflate);
  if (rect.width <= 0 || rect.height <= 0) return;
  const double radius = ring.radius < 0 ? std::min(rect.width, rect.height) / 2 : std::max(0.0, ring.radius + inflate);
  canvas.drawRRect({rect, BorderRadius::circular(radius)},
                   Paint{.color = color, .style = PaintStyle::stroke, .strokeWidth = ring.width});
}

class ExcludeFocusElement : public ComponentElement {
 public:
  void update(WidgetRef newWidget) override {
    Element::update(std::move(newWidget));
    rebuild();
  }
  // Traversal and isReachable both ask this, so the subtree is skipped by Tab and arrows and does
  // not count as reachable.
  bool isChildTraversable(const Element&) const override { return false; }

 protected:
  WidgetRef build() override { return static_cast<const ExcludeFocus&>(widget()).child; }
};

}  // namespace

void FocusGroupElement::mount(Element* parent) {
  ComponentElement::mount(parent);
  // Focus is taken only if the keyboard was used last; a dialog opened by pointer leaves it where
  // it was.
  if (!options().takesFocus || !FocusManager::instance().highlightsFocus()) return;
  // Once laid out, so that the first stop can be scrolled into view.
  binding().addPostFrameCallback([this, alive = lifetime_.token()](Duration) {
    // The group may be unmounted before the frame ends; unmount ends the lifetime, and this has to
    // be tested before `this` is used.
    if (!alive.alive()) return;
    FocusManager& focus = FocusManager::instance();
    FocusNode* first = findFocusTarget(*this, nullptr, TraversalDirection::next);
    if (first == nullptr) return;
    FocusNode* below = focus.primaryFocus();
    if (below && below->context() && isReachable(*below->context())) return;  // the focus is here already
    focus.enterFrom(below, first);
    if (Element* at = first->context()) showOnScreen(*at);
  });
}

void FocusGroupElement::unmount() {
  lifetime_.end();
  ComponentElement::unmount();
}

std::unique_ptr<Element> ExcludeFocus::createElement() const { return std::make_unique<ExcludeFocusElement>(); }

std::unique_ptr<StateBase> Focus::createState() const { return std::make_unique<FocusState>(); }
std::unique_ptr<Element> Focus::createElement() const { return std::make_unique<FocusElement>(); }
std::unique_ptr<Element> FocusGroup::createElement() const { return std::make_unique<FocusGroupElement>(); }

FocusNode& FocusState::node() const {
  if (widget().options.node) return *widget().options.node;
  // Made on first use and then kept, so the address stays the same across rebuilds, as
  // didUpdateWidget relies on.
  if (!ownNode_) ownNode_ = std::make_unique<FocusNode>();
  return *ownNode_;
}

void FocusState::initState() { attach(); }

void FocusState::didUpdateWidget(const Focus&) {
  if (&node() != attached_) {
    detach();
    attach();
    return;
  }
  attached_->traversable_ = widget().options.canFocus;
  const bool setsKeys = bool(widget().options.onActivate);
  // The handler is touched only when onActivate appears or goes away. With neither, a handler set
  // by someone else, as EditableText does on its node, stays in place.
  if (setsKeys != setsKeys_) {
    setsKeys_ = setsKeys;
    if (setsKeys_) {
      attached_->onKeyEvent = [this](const KeyEvent& e) { return activate(e); };
    } else {
      attached_->onKeyEvent = nullptr;
    }
  }
}

void FocusState::dispose() { detach(); }

void FocusState::attach() {
  attached_ = &node();
  attached_->context_ = &context();
  attached_->traversable_ = widget().options.canFocus;
  listener_ = attached_->addListener([this] { setState(); });
  setsKeys_ = bool(widget().options.onActivate);
  if (setsKeys_) attached_->onKeyEvent = [this](const KeyEvent& e) { return activate(e); };
}

void FocusState::detach() {
  if (!attached_) return;
  // Has to run while the node still counts as focused; it only schedules the return and does not
  // take the focus away.
  if (attached_->hasFocus()) FocusManager::instance().focusedControlGone();
  attached_->removeListener(listener_);
  // Another Focus may have attached the same node already, and its context must not be cleared.
  if (attached_->context_ == &context()) attached_->context_ = nullptr;
  if (setsKeys_) attached_->onKeyEvent = nullptr;
  attached_ = nullptr;
  setsKeys_ = false;
}

bool FocusState::activate(const KeyEvent& event) {
  // A focused control under a dialog still gets keys first, so Enter is refused here when the
  // control cannot be reached.
  if (!isActivationKey(event) || !mounted() || !isReachable(context())) return false;
  // The press may rebuild or remove this widget.
  std::function<void()> press = widget().options.onActivate;
  if (!press) return false;
  press();
  return true;
}

WidgetRef FocusState::build(BuildContext& context) {
  const FocusOptions& o = widget().options;
  std::function<void(Canvas&, Size)> ring;
  // Read at build time; it stays current because the node also notifies when the highlight is
  // switched, which rebuilds this widget.
  if (o.ring && node().hasFocus() && FocusManager::instance().highlightsFocus()) {
    const Color color = o.ring->color ? o.ring->color(context) : Color(0xFF000000);
    ring = [shape = *o.ring, color](Canvas& canvas, Size size) { paintRing(canvas, size, shape, color); };
  }
  return CustomPaint({.foregroundPainter = std::move(ring), .child = o.child});
}

}  // namespace toolkit
