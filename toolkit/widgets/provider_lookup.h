#pragma once

// Included by framework.h: the provider element base and BuildContext::watch/read.

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "toolkit/foundation/change_notifier.h"
#include "toolkit/widgets/framework.h"

namespace toolkit {

// Publishes one object of type T to the subtree. The object is made on its first lookup (or
// at once when not lazy); when it is a Listenable, its notifications rebuild the watchers.
template <class T>
class ProviderElement : public InheritedElement {
 public:
  ~ProviderElement() override { release(); }

  T& value() {
    if (!object_) {
      object_ = createObject();
      if (!object_) throw ProviderNotFoundException(std::string("Provider made no object: ") + typeid(T).name());
      listen();
      afterCreate();
    }
    return *object_;
  }
  bool created() const { return object_ != nullptr; }

  void unmount() override {
    InheritedElement::unmount();
    release();
  }

 protected:
  virtual std::shared_ptr<T> createObject() = 0;
  virtual void afterCreate() {}
  // Replaces the object (a derived provider's update may return a new one).
  void replace(std::shared_ptr<T> next) {
    if (next == object_) return;
    unlisten();
    object_ = std::move(next);
    listen();
    notifyDependents();
  }
  std::shared_ptr<T> object_;

 private:
  void listen() {
    if constexpr (std::is_base_of_v<Listenable, T>) {
      if (object_) listener_ = static_cast<Listenable&>(*object_).addListener([this] { notifyDependents(); });
    }
  }
  void unlisten() {
    if constexpr (std::is_base_of_v<Listenable, T>) {
      if (object_ && listener_) static_cast<Listenable&>(*object_).removeListener(listener_);
    }
    listener_ = 0;
  }
  void release() {
    unlisten();
    object_.reset();
  }
  ListenerId listener_ = 0;
};

template <class T>
T& Element::read() {
  auto* e = findAncestor<ProviderElement<T>>();
  if (!e) throw ProviderNotFoundException(std::string("No provider above this widget for ") + typeid(T).name());
  return e->value();
}

template <class T>
T& Element::watch() {
  auto* e = dependOn<ProviderElement<T>>();
  if (!e) throw ProviderNotFoundException(std::string("No provider above this widget for ") + typeid(T).name());
  return e->value();
}

}  // namespace toolkit
