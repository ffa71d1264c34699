/*
 * Carries typed notifications up the element tree. dispatchNotification walks the parents of the
 * sender and offers the value to each listener element of exactly type N, until one returns true.
 * The callback is read from the element's current widget, so a rebuild with another callback takes
 * effect for the next notification.
 */
#pragma once

#include <functional>

#include "toolkit/widgets/framework.h"

namespace toolkit {

template <class N>
class NotificationListener;

template <class N>
class NotificationListenerElement : public ComponentElement {
 public:
  bool handle(const N& n) const {
    const auto& w = static_cast<const NotificationListener<N>&>(widget());
    // Without a callback the notification passes on upwards.
    return w.onNotification ? w.onNotification(n) : false;
  }
  bool listensForNotifications() const override { return true; }

 protected:
  WidgetRef build() override { return static_cast<const NotificationListener<N>&>(widget()).child; }
  void update(WidgetRef w) override {
    Element::update(std::move(w));
    rebuild();
  }
};

// Hears notifications of type N that bubble up from below; returning true stops them.
template <class N>
class NotificationListener : public Widget {
 public:
  NotificationListener(std::function<bool(const N&)> onNotification, WidgetRef child)
      : onNotification(std::move(onNotification)), child(std::move(child)) {}
  std::unique_ptr<Element> createElement() const override { return std::make_unique<NotificationListenerElement<N>>(); }
  std::function<bool(const N&)> onNotification;
  WidgetRef child;
};

template <class N>
void dispatchNotification(const Element& from, const N& notification) {
  // Starts at the parent, so a listener does not hear what is sent from its own element.
  for (Element* e = from.parent(); e; e = e->parent()) {
    // A cheap virtual call spares most elements the dynamic_cast.
    if (!e->listensForNotifications()) continue;
    if (auto* l = dynamic_cast<NotificationListenerElement<N>*>(e)) {
      if (l->handle(notification)) return;
    }
  }
}

}  // namespace toolkit
