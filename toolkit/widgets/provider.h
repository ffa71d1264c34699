#pragma once

// Provider scope: publish objects by type, look them up with context.watch<T>() (rebuild on
// notify) or context.read<T>().
//
//   MultiProvider({
//       Provider<LogService>::value(logService),
//       Provider<XrayProvider>([](BuildContext& c) { return std::make_shared<XrayProvider>(c.read<LogService>()); }),
//       ProxyProvider<AuthProvider, XrayProvider, LocaleProvider>(create, update),
//   }, child)

#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "toolkit/widgets/framework.h"

namespace toolkit {

class ProviderBase : public InheritedWidget {
 public:
  using InheritedWidget::InheritedWidget;
  virtual WidgetRef withChild(WidgetRef child) const = 0;
};

template <class T>
class Provider : public ProviderBase {
 public:
  using Create = std::function<std::shared_ptr<T>(BuildContext&)>;

  explicit Provider(Create create, WidgetRef child = {}, bool lazy = true)
      : ProviderBase(std::move(child)), create(std::move(create)), lazy(lazy) {}

  // Publishes an object owned elsewhere (it is not disposed here).
  static Provider value(T& object, WidgetRef child = {}) {
    Provider p([&object](BuildContext&) { return std::shared_ptr<T>(std::shared_ptr<T>{}, &object); },
               std::move(child), true);
    p.borrowed = &object;
    return p;
  }

  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const Provider&>(old).borrowed != borrowed;
  }
  WidgetRef withChild(WidgetRef child) const override {
    Provider copy = *this;
    copy.child = std::move(child);
    return copy;
  }
  std::unique_ptr<Element> createElement() const override;

  Create create;
  bool lazy = true;
  T* borrowed = nullptr;
};

template <class T>
using ChangeNotifierProvider = Provider<T>;

template <class T>
class PlainProviderElement : public ProviderElement<T> {
 public:
  void mount(Element* parent) override {
    ProviderElement<T>::mount(parent);
    if (!widget_().lazy) this->value();
  }
  void update(WidgetRef newWidget) override {
    T* before = widget_().borrowed;
    InheritedElement::update(std::move(newWidget));
    if (widget_().borrowed != before) this->replace(widget_().create(*this));
  }

 protected:
  std::shared_ptr<T> createObject() override { return widget_().create(*this); }

 private:
  const Provider<T>& widget_() const { return static_cast<const Provider<T>&>(this->widget()); }
};

template <class T>
std::unique_ptr<Element> Provider<T>::createElement() const {
  return std::make_unique<PlainProviderElement<T>>();
}

// An object derived from other published objects: made by `create`, then fed by `update`
// right after it is made and again whenever one of the sources notifies (in the rebuild that
// follows). `update` returns the object to publish, usually `previous` itself.
template <class T, class... Sources>
class ProxyProvider : public ProviderBase {
 public:
  using Create = std::function<std::shared_ptr<T>(BuildContext&)>;
  using Update = std::function<std::shared_ptr<T>(BuildContext&, Sources&..., std::shared_ptr<T> previous)>;

  ProxyProvider(Create create, Update update, WidgetRef child = {}, bool lazy = true)
      : ProviderBase(std::move(child)), create(std::move(create)), update(std::move(update)), lazy(lazy) {}

  bool updateShouldNotify(const InheritedWidget&) const override { return false; }
  WidgetRef withChild(WidgetRef child) const override {
    ProxyProvider copy = *this;
    copy.child = std::move(child);
    return copy;
  }
  std::unique_ptr<Element> createElement() const override;

  Create create;
  Update update;
  bool lazy = true;
};

template <class T, class... Sources>
class ProxyProviderElement : public ProviderElement<T> {
 public:
  void mount(Element* parent) override {
    ProviderElement<T>::mount(parent);
    if (!widget_().lazy) this->value();
  }

 protected:
  std::shared_ptr<T> createObject() override { return widget_().create(*this); }
  void afterCreate() override { feed(); }
  WidgetRef build() override {
    // Depending on the sources brings a rebuild, and so an update, after each notification.
    (this->template watch<Sources>(), ...);
    if (this->created()) feed();
    return InheritedElement::build();
  }

 private:
  void feed() {
    auto next = widget_().update(*this, this->template read<Sources>()..., this->object_);
    this->replace(std::move(next));
  }
  const ProxyProvider<T, Sources...>& widget_() const {
    return static_cast<const ProxyProvider<T, Sources...>&>(this->widget());
  }
};

template <class T, class... Sources>
std::unique_ptr<Element> ProxyProvider<T, Sources...>::createElement() const {
  return std::make_unique<ProxyProviderElement<T, Sources...>>();
}

// Nests providers: the first is outermost, so later ones can read the earlier ones.
class MultiProvider : public StatelessWidget {
 public:
  MultiProvider(Widgets providers, WidgetRef child) : providers(std::move(providers)), child(std::move(child)) {}
  WidgetRef build(BuildContext&) const override {
    WidgetRef current = child;
    for (auto it = providers.rbegin(); it != providers.rend(); ++it) {
      auto* p = dynamic_cast<const ProviderBase*>(it->get());
      if (!p) throw std::logic_error("MultiProvider takes providers only");
      current = p->withChild(current);
    }
    return current;
  }
  Widgets providers;
  WidgetRef child;
};

}  // namespace toolkit
