#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace toolkit {

using Duration = std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;
using TaskId = std::uint64_t;

class EventLoop;

// A handle on a loop that outlives it: posting through a link whose loop is gone does nothing
// and reports false, so worker threads never touch a destroyed loop.
class LoopLink {
 public:
  explicit LoopLink(EventLoop* loop) : loop_(loop) {}
  bool post(std::function<void()> fn);
  TaskId postDelayed(Duration delay, std::function<void()> fn);  // 0 when the loop is gone
  void cancel(TaskId id);
  bool alive() const;
  void detach();

 private:
  mutable std::mutex mutex_;
  EventLoop* loop_;
};

// The application's single-threaded loop. post and postDelayed may be called from any thread;
// tasks run on the thread that drives the loop, in due-time order, ties in posting order.
class EventLoop {
 public:
  EventLoop();
  virtual ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  virtual void post(std::function<void()> fn) = 0;
  virtual TaskId postDelayed(Duration delay, std::function<void()> fn) = 0;
  virtual void cancel(TaskId id) = 0;
  virtual TimePoint now() const = 0;

  const std::shared_ptr<LoopLink>& link() const { return link_; }

  static EventLoop* current();
  static void setCurrent(EventLoop* loop);

 protected:
  // Concrete loops call this first in their destructor, before their queue goes away.
  void detachLink() { link_->detach(); }

 private:
  std::shared_ptr<LoopLink> link_;
};

// Makes a loop current for a scope and restores the previous one afterwards.
class ScopedCurrentLoop {
 public:
  explicit ScopedCurrentLoop(EventLoop& loop) : previous_(EventLoop::current()) {
    EventLoop::setCurrent(&loop);
  }
  ~ScopedCurrentLoop() { EventLoop::setCurrent(previous_); }
  ScopedCurrentLoop(const ScopedCurrentLoop&) = delete;
  ScopedCurrentLoop& operator=(const ScopedCurrentLoop&) = delete;

 private:
  EventLoop* previous_;
};

// Errors nobody waits for: failed tasks, failed unawaited futures. Each report says where the
// error arose ("a task of the event loop", "an unawaited future", ...), C++ having no stack
// trace to give. The default reporter writes the error's message to stderr. Setting an empty
// function restores the default; both setters fill the same slot.
using UnhandledErrorHook = std::function<void(std::exception_ptr)>;
using UnhandledErrorReporter = std::function<void(std::exception_ptr error, std::string_view where)>;
void setUnhandledErrorHook(UnhandledErrorHook hook);
void setUnhandledErrorReporter(UnhandledErrorReporter reporter);
// The reporter in place (empty: the default), so that a scope can put it back later.
UnhandledErrorReporter currentUnhandledErrorReporter();
void reportUnhandledError(std::exception_ptr error, std::string_view where = {});

// Current loop's link, or an empty pointer when no loop is current.
std::shared_ptr<LoopLink> currentLoopLink();

}  // namespace toolkit
