#pragma once

// Widgets are immutable descriptions; elements are the persistent tree built from them. An
// element is kept (and with it its State and its render object) across rebuilds while the
// widget at its place has the same type and key.

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "toolkit/async/future.h"
#include "toolkit/async/guarded_waits.h"
#include "toolkit/foundation/key.h"
#include "toolkit/rendering/render_box.h"

namespace toolkit {

class Element;
class WidgetsBinding;
using BuildContext = Element;

class Widget {
 public:
  explicit Widget(Key key = {}) : key(std::move(key)) {}
  virtual ~Widget() = default;
  virtual std::unique_ptr<Element> createElement() const = 0;
  static bool canUpdate(const Widget& a, const Widget& b) { return typeid(a) == typeid(b) && a.key == b.key; }

  Key key;
};

// A shared handle on a widget; any widget value converts to it, so children can be written as
// `Column({Text("a"), Padding(EdgeInsets::all(8), Text("b"))})`.
class WidgetRef {
 public:
  WidgetRef() = default;
  WidgetRef(std::nullptr_t) {}
  template <class W>
    requires std::is_base_of_v<Widget, std::remove_cvref_t<W>>
  WidgetRef(W&& widget) : ptr_(std::make_shared<std::remove_cvref_t<W>>(std::forward<W>(widget))) {}
  template <class W>
    requires std::is_base_of_v<Widget, W>
  WidgetRef(std::shared_ptr<W> widget) : ptr_(std::move(widget)) {}

  const Widget* get() const { return ptr_.get(); }
  const Widget* operator->() const { return ptr_.get(); }
  const Widget& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  const std::shared_ptr<const Widget>& shared() const { return ptr_; }

 private:
  std::shared_ptr<const Widget> ptr_;
};

using Widgets = std::vector<WidgetRef>;

// The widgets given that are there: a layout's optional slots left empty take no child.
inline Widgets presentWidgets(std::initializer_list<WidgetRef> widgets) {
  Widgets present;
  for (const WidgetRef& widget : widgets)
    if (widget) present.push_back(widget);
  return present;
}

class ProviderNotFoundException : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class InheritedElement;

class Element {
 public:
  Element() = default;
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const Widget& widget() const { return *widget_; }
  const WidgetRef& widgetRef() const { return widget_; }
  void setWidget(WidgetRef w) { widget_ = std::move(w); }  // before mount
  Element* parent() const { return parent_; }
  int depth() const { return depth_; }
  bool mounted() const { return mounted_; }
  bool dirty() const { return dirty_; }
  WidgetsBinding& binding() const;

  virtual void mount(Element* parent);
  virtual void update(WidgetRef newWidget);
  virtual void unmount();
  void rebuild();
  void markNeedsBuild();

  // This element's render object, or the nearest one below it.
  virtual RenderBox* renderObject() const;
  // The render objects this element contributes to its parent's render children.
  virtual void collectRenderObjects(std::vector<RenderBox*>& out) const;
  // Re-points render children at the current render objects, deepest first.
  virtual void syncRenderTree();
  virtual void visitChildren(const std::function<void(Element&)>& visit) const;
  // Whether a child counts as shown (an IndexedStack hides all but one).
  virtual bool isChildOnstage(const Element&) const { return true; }
  // Whether the keyboard may move focus into a child: onstage ones, unless told otherwise (a
  // navigator lets it into its top route only, a scroll view into what is scrolled away too).
  virtual bool isChildTraversable(const Element& child) const { return isChildOnstage(child); }
  // What a notification bubbling up asks of each element on its way, cheaper than a cast: whether
  // it listens for notifications (of some type), and whether it is a scroll view's viewport.
  virtual bool listensForNotifications() const { return false; }
  virtual bool isScrollViewport() const { return false; }

  // Inherited lookups. dependOn registers this element for rebuilds when the found element
  // notifies; find does not.
  template <class E>
  E* findAncestor() const {
    for (Element* e = parent_; e; e = e->parent_) {
      if (auto* hit = dynamic_cast<E*>(e)) return hit;
    }
    return nullptr;
  }
  template <class E>
  E* dependOn() {
    E* found = findAncestor<E>();
    if (found) addDependency(*found);
    return found;
  }
  void addDependency(InheritedElement& inherited);
  void removeDependencies();
  virtual void didChangeDependencies();

  // Provider look-ups: watch rebuilds this element when the object notifies, read does not.
  template <class T>
  T& watch();
  template <class T>
  T& read();

  // Size of the render object after the last layout.
  Size size() const;

 protected:
  virtual void performRebuild() {}
  std::unique_ptr<Element> updateChild(std::unique_ptr<Element> child, const WidgetRef& newWidget);
  std::vector<std::unique_ptr<Element>> updateChildren(std::vector<std::unique_ptr<Element>> old,
                                                       const Widgets& newWidgets);

  bool dependenciesChanged_ = false;

 private:
  friend class WidgetsBinding;
  WidgetRef widget_;
  Element* parent_ = nullptr;
  int depth_ = 0;
  bool mounted_ = false;
  bool dirty_ = true;
  std::set<InheritedElement*> dependencies_;
};

// ---- Components --------------------------------------------------------------------------

class ComponentElement : public Element {
 public:
  using Element::Element;
  void mount(Element* parent) override;
  void unmount() override;
  RenderBox* renderObject() const override;
  void collectRenderObjects(std::vector<RenderBox*>& out) const override;
  void syncRenderTree() override;
  void visitChildren(const std::function<void(Element&)>& visit) const override;
  Element* child() const { return child_.get(); }

 protected:
  virtual WidgetRef build() = 0;
  void performRebuild() override;
  std::unique_ptr<Element> child_;
};

class StatelessWidget : public Widget {
 public:
  using Widget::Widget;
  virtual WidgetRef build(BuildContext& context) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class StatelessElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(WidgetRef newWidget) override;

 protected:
  WidgetRef build() override;
};

class StatefulElement;

class StateBase {
 public:
  virtual ~StateBase() = default;
  virtual void initState() {}
  virtual void didChangeDependencies() {}
  virtual void dispose() {}
  virtual WidgetRef build(BuildContext& context) = 0;

  // Runs `fn` and schedules a rebuild.
  void setState(const std::function<void()>& fn = {});
  bool mounted() const { return element_ != nullptr && !disposed_; }
  BuildContext& context() const;
  // Dies with the state: hand it to runBlocking, timers and callbacks.
  LifetimeToken lifetime() const { return waits_.token(); }
  // Awaiting the result never resumes a coroutine whose state is gone: `this` stays valid
  // after `co_await whileMounted(work())`. When the state goes, the waiting coroutine is
  // destroyed at once, even if the work never answers.
  template <class T>
  Future<T> whileMounted(Future<T> future) const {
    return waits_.guard(std::move(future));
  }

 protected:
  const Widget& widgetBase() const;

 private:
  friend class StatefulElement;
  virtual void didUpdateWidgetBase(const Widget& oldWidget) = 0;
  StatefulElement* element_ = nullptr;
  mutable GuardedWaits waits_;  // also the state's lifetime
  bool disposed_ = false;
};

template <class W>
class State : public StateBase {
 public:
  const W& widget() const { return static_cast<const W&>(widgetBase()); }
  virtual void didUpdateWidget(const W& /*oldWidget*/) {}

 private:
  void didUpdateWidgetBase(const Widget& oldWidget) override { didUpdateWidget(static_cast<const W&>(oldWidget)); }
};

class StatefulWidget : public Widget {
 public:
  using Widget::Widget;
  virtual std::unique_ptr<StateBase> createState() const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class StatefulElement : public ComponentElement {
 public:
  StatefulElement() = default;
  ~StatefulElement() override;
  void mount(Element* parent) override;
  void update(WidgetRef newWidget) override;
  void unmount() override;
  void didChangeDependencies() override;
  StateBase& state() const { return *state_; }

 protected:
  WidgetRef build() override;

 private:
  std::unique_ptr<StateBase> state_;
};

// ---- Inherited ---------------------------------------------------------------------------

class InheritedWidget : public Widget {
 public:
  InheritedWidget(WidgetRef child, Key key = {}) : Widget(std::move(key)), child(std::move(child)) {}
  virtual bool updateShouldNotify(const InheritedWidget& oldWidget) const = 0;
  std::unique_ptr<Element> createElement() const override;
  WidgetRef child;
};

class InheritedElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(WidgetRef newWidget) override;
  void unmount() override;
  void notifyDependents();
  void addDependent(Element& e) { dependents_.insert(&e); }
  void removeDependent(Element& e) { dependents_.erase(&e); }

 protected:
  WidgetRef build() override;

 private:
  std::set<Element*> dependents_;
};

// An inherited widget carrying one value; dependents rebuild when the value changes.
template <class T>
class InheritedValue : public InheritedWidget {
 public:
  InheritedValue(T value, WidgetRef child, Key key = {}) : InheritedWidget(std::move(child), std::move(key)), value(std::move(value)) {}
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return !(static_cast<const InheritedValue&>(old).value == value);
  }
  std::unique_ptr<Element> createElement() const override;
  T value;

  // The nearest value above `context` (registering a dependency), or nullptr.
  static const T* maybeOf(BuildContext& context);
};

template <class T>
class InheritedValueElement : public InheritedElement {
 public:
  using InheritedElement::InheritedElement;
  const T& value() const { return static_cast<const InheritedValue<T>&>(widget()).value; }
};

template <class T>
std::unique_ptr<Element> InheritedValue<T>::createElement() const {
  return std::make_unique<InheritedValueElement<T>>();
}

template <class T>
const T* InheritedValue<T>::maybeOf(BuildContext& context) {
  auto* e = context.dependOn<InheritedValueElement<T>>();
  return e ? &e->value() : nullptr;
}

// ---- Render object widgets ---------------------------------------------------------------

class RenderObjectWidget : public Widget {
 public:
  using Widget::Widget;
  virtual std::unique_ptr<RenderBox> createRenderObject(BuildContext& context) const = 0;
  virtual void updateRenderObject(BuildContext& context, RenderBox& renderObject) const = 0;
  virtual Widgets childWidgets() const { return {}; }
  std::unique_ptr<Element> createElement() const override;
};

class RenderObjectElement : public Element {
 public:
  using Element::Element;
  void mount(Element* parent) override;
  void update(WidgetRef newWidget) override;
  void unmount() override;
  RenderBox* renderObject() const override { return render_.get(); }
  void collectRenderObjects(std::vector<RenderBox*>& out) const override;
  void syncRenderTree() override;
  void visitChildren(const std::function<void(Element&)>& visit) const override;
  const std::vector<std::unique_ptr<Element>>& childElements() const { return children_; }

 protected:
  void performRebuild() override;
  std::unique_ptr<RenderBox> render_;
  std::vector<std::unique_ptr<Element>> children_;
};

// A typed helper: Derived supplies `void configure(R&) const` and optionally childWidgets().
template <class R>
class RenderWidget : public RenderObjectWidget {
 public:
  using RenderObjectWidget::RenderObjectWidget;
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    auto r = std::make_unique<R>();
    configure(*r);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderBox& renderObject) const override {
    configure(static_cast<R&>(renderObject));
  }
  virtual void configure(R& renderObject) const = 0;
};

// Wraps a child and sets how its parent lays it out (Expanded, Positioned).
class ParentDataWidget : public Widget {
 public:
  ParentDataWidget(WidgetRef child, Key key = {}) : Widget(std::move(key)), child(std::move(child)) {}
  virtual void applyParentData(ParentData& data) const = 0;
  std::unique_ptr<Element> createElement() const override;
  WidgetRef child;
};

class ParentDataElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(WidgetRef newWidget) override;
  void syncRenderTree() override;

 protected:
  WidgetRef build() override { return static_cast<const ParentDataWidget&>(widget()).child; }
};

// Stands in for a component whose build failed; the failure goes to FrameworkError. Lays out as
// small as allowed and paints nothing.
class ErrorWidget : public RenderObjectWidget {
 public:
  std::unique_ptr<RenderBox> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext&, RenderBox&) const override {}
};

// The readable C++ type name of a widget ("app::HomeScreen").
std::string widgetTypeName(const Widget& widget);

// ---- Global keys -------------------------------------------------------------------------

class GlobalKey : public Key {
 public:
  GlobalKey();
  explicit GlobalKey(std::string debugLabel);

  Element* currentContext() const;
  template <class S>
  S* currentState() const {
    auto* e = dynamic_cast<StatefulElement*>(currentContext());
    return e ? dynamic_cast<S*>(&e->state()) : nullptr;
  }
  std::optional<Size> currentSize() const;

  // Used by elements as they mount and unmount.
  static void registerElement(const Key& key, Element* element);
  static void unregisterElement(const Key& key, Element* element);
};

// ---- Builders ----------------------------------------------------------------------------

class Builder : public StatelessWidget {
 public:
  explicit Builder(std::function<WidgetRef(BuildContext&)> builder, Key key = {})
      : StatelessWidget(std::move(key)), builder(std::move(builder)) {}
  WidgetRef build(BuildContext& context) const override { return builder(context); }
  std::function<WidgetRef(BuildContext&)> builder;
};

// Runs `fn` (may be empty) and rebuilds the StatefulBuilder that handed it out.
using StateSetter = std::function<void(const std::function<void()>& fn)>;

// A builder with a state of its own: `builder` may call the setter to rebuild it.
class StatefulBuilder : public StatefulWidget {
 public:
  using BuilderFn = std::function<WidgetRef(BuildContext&, const StateSetter& setState)>;
  explicit StatefulBuilder(BuilderFn builder, Key key = {}) : StatefulWidget(std::move(key)), builder(std::move(builder)) {}
  std::unique_ptr<StateBase> createState() const override;
  BuilderFn builder;
};

}  // namespace toolkit

#include "toolkit/widgets/provider_lookup.h"
