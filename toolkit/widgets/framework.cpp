/*
 * Turns widgets into a persistent element tree, reconciles that tree with each new set of widgets,
 * and points render boxes at their current children. Work flows downward: rebuild runs
 * performRebuild, which gets new child widgets and hands them to updateChild or updateChildren,
 * and these keep, replace or drop child elements. Changes arrive through markNeedsBuild, from
 * setState or from an inherited element notifying its dependents, and wait in the binding until it
 * rebuilds the element. An element needs its widget set before mount, and unmount must run before
 * it is destroyed, since dependency sets, global keys and the binding refer to it by plain
 * pointer. Render children are linked in a separate pass, syncRenderTree.
 */
#include "toolkit/widgets/framework.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "toolkit/foundation/framework_error.h"

#include "toolkit/widgets/binding.h"

namespace toolkit {

// ---- Element ------------------------------------------------------------------------------

Element::~Element() = default;

WidgetsBinding& Element::binding() const { return WidgetsBinding::instance(); }

// The widget must already be set, because its key is read here. The root has no parent and gets
// depth 0; its child gets 1, and so on down.
void Element::mount(Element* parent) {
  parent_ = parent;
  depth_ = parent ? parent->depth_ + 1 : 0;
  mounted_ = true;
  GlobalKey::registerElement(widget().key, this);
}

// Only swaps the widget; overrides add the rebuild. The global key needs no new registration,
// since updateChild updates in place only when the keys are equal.
void Element::update(WidgetRef newWidget) { widget_ = std::move(newWidget); }

// Cuts the links others hold to this element: inherited elements, the global key slot and the
// binding. The binding is asked for with maybeInstance, so a tree can still be taken down when
// there is none.
void Element::unmount() {
  removeDependencies();
  GlobalKey::unregisterElement(widget().key, this);
  mounted_ = false;
  if (auto* b = WidgetsBinding::maybeInstance()) b->forgetElement(this);
}

void Element::rebuild() {
  if (!mounted_) return;
  // Cleared before the work, so that a markNeedsBuild made during the build schedules another one
  // instead of being dropped.
  dirty_ = false;
  performRebuild();
  if (auto* b = WidgetsBinding::maybeInstance()) b->noteRebuilt();
}

void Element::markNeedsBuild() {
  // An element starts out dirty, so requests made between mount and its first build add nothing:
  // that build is coming anyway. Repeated requests before a rebuild collapse into one for the same
  // reason.
  if (!mounted_ || dirty_) return;
  dirty_ = true;
  binding().scheduleBuildFor(this);
}

RenderBox* Element::renderObject() const { return nullptr; }

void Element::collectRenderObjects(std::vector<RenderBox*>&) const {}

void Element::syncRenderTree() {
  visitChildren([](Element& child) { child.syncRenderTree(); });
}

void Element::visitChildren(const std::function<void(Element&)>&) const {}

void Element::addDependency(InheritedElement& inherited) {
  dependencies_.insert(&inherited);
  inherited.addDependent(*this);
}

// Both sides record a dependency, so both are cleared; an entry left in the inherited element
// would point at an element that may be gone.
void Element::removeDependencies() {
  for (InheritedElement* e : dependencies_) e->removeDependent(*this);
  dependencies_.clear();
}

void Element::didChangeDependencies() { markNeedsBuild(); }

Size Element::size() const {
  RenderBox* r = renderObject();
  return r ? r->size() : Size{};
}

// Takes ownership of the old child and returns the one to keep. An empty widget removes the child,
// a matching one updates it in place, and a different type or key unmounts it and mounts a new
// element.
std::unique_ptr<Element> Element::updateChild(std::unique_ptr<Element> child, const WidgetRef& newWidget) {
  if (!newWidget) {
    if (child) child->unmount();
    return nullptr;
  }
  if (child) {
    // The very same widget object means nothing changed, so the whole subtree is skipped. Elements
    // below that depend on an inherited value still rebuild, because they are marked dirty
    // themselves.
    if (child->widgetRef().get() == newWidget.get()) return child;
    if (Widget::canUpdate(child->widget(), *newWidget)) {
      child->update(newWidget);
      return child;
    }
    child->unmount();
    child.reset();
  }
  auto created = newWidget->createElement();
  created->setWidget(newWidget);
  created->mount(this);
  return created;
}

// The result follows the order of the new widgets. With old keys a, b and new keys b, a, both
// elements are kept and swap places, together with their state.
std::vector<std::unique_ptr<Element>> Element::updateChildren(std::vector<std::unique_ptr<Element>> old,
                                                              const Widgets& newWidgets) {
  // Keyed children match by key; the others by their order among the unkeyed ones.
  std::map<std::pair<std::string, void*>, std::unique_ptr<Element>> keyed;
  std::vector<std::unique_ptr<Element>> unkeyed;
  for (auto& e : old) {
    const Key& k = e->widget().key;
    if (k.empty()) {
      unkeyed.push_back(std::move(e));
    } else {
      keyed[{k.value(), k.identity().get()}] = std::move(e);
    }
  }
  std::vector<std::unique_ptr<Element>> result;
  std::size_t nextUnkeyed = 0;
  for (const WidgetRef& w : newWidgets) {
    if (!w) continue;
    std::unique_ptr<Element> match;
    if (w->key.empty()) {
      if (nextUnkeyed < unkeyed.size() && Widget::canUpdate(unkeyed[nextUnkeyed]->widget(), *w)) {
        match = std::move(unkeyed[nextUnkeyed]);
      }
      // Advances even without a match, so one changed type does not shift the rest: old Text, Row
      // against new Button, Row replaces the first and keeps the second. Empty entries are skipped
      // earlier and use up no position.
      ++nextUnkeyed;
    } else {
      auto it = keyed.find({w->key.value(), w->key.identity().get()});
      if (it != keyed.end() && Widget::canUpdate(it->second->widget(), *w)) {
        match = std::move(it->second);
        keyed.erase(it);
      }
    }
    result.push_back(updateChild(std::move(match), w));
  }
  // What is left found no partner. Matched entries were moved out and are null here, hence the
  // check.
  for (auto& e : unkeyed) {
    if (e) e->unmount();
  }
  for (auto& [k, e] : keyed) {
    if (e) e->unmount();
  }
  return result;
}

// ---- Components ---------------------------------------------------------------------------

void ComponentElement::mount(Element* parent) {
  Element::mount(parent);
  rebuild();
}

// Children go first, while this element is still mounted and its own links are intact.
void ComponentElement::unmount() {
  if (child_) child_->unmount();
  child_.reset();
  Element::unmount();
}

// The catch covers only this element's own build. A component further down catches its own failure
// in its own performRebuild, so the empty box replaces the smallest part that failed.
void ComponentElement::performRebuild() {
  WidgetRef built;
  try {
    built = build();
  } catch (...) {
    // The failed part shows as an empty box; the rest of the tree goes on.
    FrameworkError::reportError({.exception = std::current_exception(),
                                 .library = "widgets library",
                                 .context = "while building " + widgetTypeName(widget())});
    built = ErrorWidget();
  }
  child_ = updateChild(std::move(child_), built);
}

std::string widgetTypeName(const Widget& widget) {
  const char* mangled = typeid(widget).name();
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && readable != nullptr ? readable : mangled;
  // The demangler allocates the name with malloc, so it is freed here after being copied. On
  // failure the pointer is null, which free accepts, and the mangled name is returned.
  std::free(readable);
  return name;
}

std::unique_ptr<RenderBox> ErrorWidget::createRenderObject(BuildContext&) const { return std::make_unique<RenderBox>(); }

RenderBox* ComponentElement::renderObject() const { return child_ ? child_->renderObject() : nullptr; }

void ComponentElement::collectRenderObjects(std::vector<RenderBox*>& out) const {
  if (child_) child_->collectRenderObjects(out);
}

void ComponentElement::syncRenderTree() {
  if (child_) child_->syncRenderTree();
}

void ComponentElement::visitChildren(const std::function<void(Element&)>& visit) const {
  if (child_) visit(*child_);
}

std::unique_ptr<Element> StatelessWidget::createElement() const { return std::make_unique<StatelessElement>(); }

void StatelessElement::update(WidgetRef newWidget) {
  Element::update(std::move(newWidget));
  rebuild();
}

WidgetRef StatelessElement::build() { return static_cast<const StatelessWidget&>(widget()).build(*this); }

// ---- State --------------------------------------------------------------------------------

void StateBase::setState(const std::function<void()>& fn) {
  if (fn) fn();
  // The function has run even if the state is no longer mounted; only the rebuild is left out.
  if (mounted()) element_->markNeedsBuild();
}

BuildContext& StateBase::context() const {
  if (!element_) throw std::logic_error("State has no element");
  return *element_;
}

const Widget& StateBase::widgetBase() const { return context().widget(); }

std::unique_ptr<Element> StatefulWidget::createElement() const { return std::make_unique<StatefulElement>(); }

StatefulElement::~StatefulElement() = default;

// The state is linked to its element and the element to its parent before initState, so context()
// and lookups up the tree work there. didChangeDependencies then runs once before the first build.
void StatefulElement::mount(Element* parent) {
  state_ = static_cast<const StatefulWidget&>(widget()).createState();
  state_->element_ = this;
  Element::mount(parent);
  state_->initState();
  state_->didChangeDependencies();
  rebuild();
}

void StatefulElement::update(WidgetRef newWidget) {
  // Holds the old widget alive until didUpdateWidget has compared it with the new one, which
  // widget() already returns by then.
  WidgetRef old = widgetRef();
  Element::update(std::move(newWidget));
  state_->didUpdateWidgetBase(*old);
  rebuild();
}

// The order matters: children are gone before dispose, and during dispose context() still works
// and mounted() is still true. Ending the waits afterwards destroys coroutines still suspended in
// whileMounted.
void StatefulElement::unmount() {
  if (child_) child_->unmount();
  child_.reset();
  state_->dispose();
  state_->disposed_ = true;
  state_->waits_.end();
  Element::unmount();
}

void StatefulElement::didChangeDependencies() {
  // The state is told at the next build rather than now, so several notifications before that
  // build reach it as one call. The flag is set even when the element is already dirty.
  dependenciesChanged_ = true;
  markNeedsBuild();
}

WidgetRef StatefulElement::build() {
  if (dependenciesChanged_) {
    dependenciesChanged_ = false;
    state_->didChangeDependencies();
  }
  return state_->build(*this);
}

// ---- Inherited ----------------------------------------------------------------------------

std::unique_ptr<Element> InheritedWidget::createElement() const { return std::make_unique<InheritedElement>(); }

void InheritedElement::update(WidgetRef newWidget) {
  WidgetRef old = widgetRef();
  Element::update(std::move(newWidget));
  if (static_cast<const InheritedWidget&>(widget()).updateShouldNotify(static_cast<const InheritedWidget&>(*old))) {
    // Dependents are only marked here, so they rebuild even when the child widget is the same
    // object and the rebuild below stops at it.
    notifyDependents();
  }
  rebuild();
}

void InheritedElement::unmount() {
  // Descendants remove themselves from the set as they unmount, so it is cleared only after them.
  ComponentElement::unmount();
  dependents_.clear();
}

void InheritedElement::notifyDependents() {
  // Walks a copy, since a callback may change the set. Membership is tested before the pointer is
  // followed, because an element that left meanwhile may no longer exist.
  auto snapshot = dependents_;
  for (Element* e : snapshot) {
    if (dependents_.count(e) && e->mounted()) e->didChangeDependencies();
  }
}

WidgetRef InheritedElement::build() { return static_cast<const InheritedWidget&>(widget()).child; }

// ---- Render objects -----------------------------------------------------------------------

std::unique_ptr<Element> RenderObjectWidget::createElement() const { return std::make_unique<RenderObjectElement>(); }

void RenderObjectElement::mount(Element* parent) {
  Element::mount(parent);
  render_ = static_cast<const RenderObjectWidget&>(widget()).createRenderObject(*this);
  rebuild();
}

void RenderObjectElement::update(WidgetRef newWidget) {
  Element::update(std::move(newWidget));
  static_cast<const RenderObjectWidget&>(widget()).updateRenderObject(*this, *render_);
  // A boundary paints nothing of its own: only changes below it count.
  if (!render_->isRepaintBoundary()) render_->markNeedsPaint();
  rebuild();
}

void RenderObjectElement::performRebuild() {
  children_ = updateChildren(std::move(children_), static_cast<const RenderObjectWidget&>(widget()).childWidgets());
}

void RenderObjectElement::unmount() {
  // Drops the plain pointers to the children's render boxes before the elements owning those boxes
  // are destroyed.
  if (render_) render_->setChildren({});
  for (auto& c : children_) c->unmount();
  children_.clear();
  Element::unmount();
}

// Collecting stops at this box; the boxes below belong to it, not to the parent.
void RenderObjectElement::collectRenderObjects(std::vector<RenderBox*>& out) const { out.push_back(render_.get()); }

// Each child links its own subtree first, then adds its boxes. A component child adds the box
// beneath it, so components leave no trace in the render tree.
void RenderObjectElement::syncRenderTree() {
  std::vector<RenderBox*> kids;
  for (auto& c : children_) {
    c->syncRenderTree();
    c->collectRenderObjects(kids);
  }
  render_->setChildren(std::move(kids));
}

void RenderObjectElement::visitChildren(const std::function<void(Element&)>& visit) const {
  for (auto& c : children_) visit(*c);
}

std::unique_ptr<Element> ParentDataWidget::createElement() const { return std::make_unique<ParentDataElement>(); }

void ParentDataElement::update(WidgetRef newWidget) {
  Element::update(std::move(newWidget));
  rebuild();
}

void ParentDataElement::syncRenderTree() {
  // The subtree is linked first; the parent data then goes on the nearest render box below, if
  // there is one.
  ComponentElement::syncRenderTree();
  if (RenderBox* r = renderObject()) static_cast<const ParentDataWidget&>(widget()).applyParentData(r->parentData);
}

// ---- Global keys --------------------------------------------------------------------------

namespace {
// Shared by copies of a key through its identity pointer, so a copy held by a widget and one held
// by the caller see the same element.
struct GlobalKeySlot {
  Element* element = nullptr;
  std::string label;
};
GlobalKeySlot* slotOf(const Key& key) { return static_cast<GlobalKeySlot*>(key.identity().get()); }
}  // namespace

GlobalKey::GlobalKey() : GlobalKey(std::string()) {}

GlobalKey::GlobalKey(std::string debugLabel) {
  auto slot = std::make_shared<GlobalKeySlot>();
  slot->label = debugLabel;
  value_ = std::move(debugLabel);
  present_ = true;
  identity_ = slot;
}

Element* GlobalKey::currentContext() const { return slotOf(*this)->element; }

std::optional<Size> GlobalKey::currentSize() const {
  Element* e = currentContext();
  RenderBox* r = e ? e->renderObject() : nullptr;
  if (!r || !r->hasSize()) return std::nullopt;
  return r->size();
}

void GlobalKey::registerElement(const Key& key, Element* element) {
  if (key.isGlobal()) slotOf(key)->element = element;
}

void GlobalKey::unregisterElement(const Key& key, Element* element) {
  // Clears the slot only if it still names this element. When a keyed child changes type,
  // updateChildren mounts the replacement before it unmounts the old one, and the old one must not
  // wipe out the new registration.
  if (key.isGlobal() && slotOf(key)->element == element) slotOf(key)->element = nullptr;
}

namespace {
class StatefulBuilderState : public State<StatefulBuilder> {
 public:
  WidgetRef build(BuildContext& context) override {
    // The setter refers to this state by plain pointer, so it may be called only while the state
    // exists.
    return widget().builder(context, [this](const std::function<void()>& fn) { setState(fn); });
  }
};
}  // namespace

std::unique_ptr<StateBase> StatefulBuilder::createState() const { return std::make_unique<StatefulBuilderState>(); }

}  // namespace toolkit
