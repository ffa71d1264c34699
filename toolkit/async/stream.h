/*
 * Passes events from a StreamController to its listeners through a StreamHub that the controller
 * and its streams share. listen() puts a listener in the hub's list; add(), addError() and close()
 * copy that list into a closure and post it to the loop that was current when the controller was
 * made, or run it at once if there was none. A listener, its subscription and the closures on
 * their way share one `active` flag, read just before the callback, so cancel() also stops events
 * already posted. The hub has no lock, so use it from the loop's thread.
 */
#pragma once

// Broadcast streams: any number of listeners; each event is delivered later through the loop,
// to the listeners subscribed when it was added and still subscribed at delivery.

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "toolkit/async/event_loop.h"

namespace toolkit {

// A listener's handle. Dropping it keeps the subscription; cancel() ends it.
class StreamSubscription {
 public:
  StreamSubscription() = default;
  explicit StreamSubscription(std::function<void()> cancel, std::shared_ptr<bool> active)
      : cancel_(std::move(cancel)), active_(std::move(active)) {}

  void cancel() {
    // The flag turns a second cancel(), or one after the done event, into a no-op.
    if (active_ && *active_ && cancel_) cancel_();
  }
  bool isActive() const { return active_ && *active_; }

 private:
  std::function<void()> cancel_;
  std::shared_ptr<bool> active_;
};

namespace detail {

template <class T>
struct StreamHub : std::enable_shared_from_this<StreamHub<T>> {
  struct Listener {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
    std::shared_ptr<bool> active = std::make_shared<bool>(true);
  };

  std::shared_ptr<LoopLink> link = currentLoopLink();
  std::vector<std::shared_ptr<Listener>> listeners;
  bool closed = false;
  std::function<void()> onListen;
  std::function<void()> onCancel;

  void deliver(std::function<void(Listener&)> event, bool done) {
    // A copy, since callbacks may listen or cancel and so change the list; whoever subscribes
    // after this point misses the event.
    auto snapshot = listeners;
    auto run = [snapshot = std::move(snapshot), event = std::move(event), done] {
      for (const auto& listener : snapshot) {
        // If the callback of listener A cancels B, B is skipped within this same delivery.
        if (!*listener->active) continue;
        // Cleared before onDone runs, so inside it isActive() is already false and cancel() does
        // nothing.
        if (done) *listener->active = false;
        event(*listener);
      }
    };
    if (link) {
      link->post(std::move(run));
    } else {
      run();
    }
  }

  void remove(const std::shared_ptr<Listener>& listener) {
    if (!*listener->active) return;
    *listener->active = false;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    if (listeners.empty() && onCancel) onCancel();
  }
};

}  // namespace detail

template <class T>
class Stream {
 public:
  Stream() = default;
  explicit Stream(std::shared_ptr<detail::StreamHub<T>> hub) : hub_(std::move(hub)) {}

  StreamSubscription listen(std::function<void(const T&)> onData,
                            std::function<void(std::exception_ptr)> onError = {},
                            std::function<void()> onDone = {}) const {
    if (!hub_) return {};
    auto listener = std::make_shared<typename detail::StreamHub<T>::Listener>();
    listener->onData = std::move(onData);
    listener->onError = std::move(onError);
    listener->onDone = std::move(onDone);
    // Weak, so that a kept subscription does not keep the hub alive.
    std::weak_ptr<detail::StreamHub<T>> weak = hub_;
    if (hub_->closed) {
      // A late listener gets no data, only its onDone through the link, and its subscription is
      // inactive from the start.
      auto done = listener->onDone;
      *listener->active = false;
      if (done && hub_->link) hub_->link->post(done);
      return StreamSubscription({}, listener->active);
    }
    bool first = hub_->listeners.empty();
    hub_->listeners.push_back(listener);
    // Called after the listener is in the list, so an event added inside onListen reaches it.
    if (first && hub_->onListen) hub_->onListen();
    return StreamSubscription(
        [weak, listener] {
          if (auto hub = weak.lock()) {
            hub->remove(listener);
          } else {
            *listener->active = false;
          }
        },
        listener->active);
  }

 private:
  std::shared_ptr<detail::StreamHub<T>> hub_;
};

template <class T>
class StreamController {
 public:
  StreamController() : hub_(std::make_shared<detail::StreamHub<T>>()) {}
  StreamController(const StreamController&) = delete;
  StreamController& operator=(const StreamController&) = delete;

  Stream<T> stream() const { return Stream<T>(hub_); }

  void add(T value) {
    if (hub_->closed) throw std::logic_error("Cannot add to a closed stream");
    hub_->deliver([value = std::move(value)](auto& l) { if (l.onData) l.onData(value); }, false);
  }
  void addError(std::exception_ptr error) {
    if (hub_->closed) throw std::logic_error("Cannot add to a closed stream");
    hub_->deliver(
        [error](auto& l) {
          if (l.onError) {
            l.onError(error);
          } else {
            // Reported per listener: two listeners without onError give two reports.
            reportUnhandledError(error, "a stream without an error listener");
          }
        },
        false);
  }
  void close() {
    if (hub_->closed) return;
    // Set before delivering: without a loop onDone runs right here and must already find the
    // stream closed.
    hub_->closed = true;
    hub_->deliver([](auto& l) { if (l.onDone) l.onDone(); }, true);
    // The delivery holds its own copy of the list, so clearing it does not lose the done event.
    hub_->listeners.clear();
  }

  bool hasListener() const { return !hub_->listeners.empty(); }
  bool isClosed() const { return hub_->closed; }
  // Called when the first listener arrives and when the last one leaves.
  void setOnListen(std::function<void()> fn) { hub_->onListen = std::move(fn); }
  void setOnCancel(std::function<void()> fn) { hub_->onCancel = std::move(fn); }

 private:
  std::shared_ptr<detail::StreamHub<T>> hub_;
};

}  // namespace toolkit
