/*
 * Keeps the process-wide state of the loops: the current loop and the slot for the error reporter.
 * Other threads reach a loop through its LoopLink, whose mutex guards the pointer that detach()
 * clears.
 */
#include "toolkit/async/event_loop.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace toolkit {

namespace {

std::atomic<EventLoop*> g_current{nullptr};

std::mutex& hookMutex() {
  // Built on first use, so errors reported during static initialisation find it ready.
  static std::mutex mutex;
  return mutex;
}

UnhandledErrorReporter& hookSlot() {
  static UnhandledErrorReporter hook;
  return hook;
}

void defaultHook(std::exception_ptr error, std::string_view where) {
  const std::string place = where.empty() ? std::string() : " in " + std::string(where);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Unhandled error%s: %s\n", place.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "Unhandled error of unknown type%s\n", place.c_str());
  }
}

}  // namespace

bool LoopLink::post(std::function<void()> fn) {
  // Held across the call into the loop, so detach() waits for a post in progress and the loop
  // can't go away in the middle. The mutex isn't recursive: a loop's post must not call back into
  // its own link.
  std::lock_guard lock(mutex_);
  if (!loop_) return false;
  loop_->post(std::move(fn));
  return true;
}

TaskId LoopLink::postDelayed(Duration delay, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (!loop_) return 0;
  return loop_->postDelayed(delay, std::move(fn));
}

void LoopLink::cancel(TaskId id) {
  std::lock_guard lock(mutex_);
  if (loop_) loop_->cancel(id);
}

bool LoopLink::alive() const {
  std::lock_guard lock(mutex_);
  return loop_ != nullptr;
}

void LoopLink::detach() {
  std::lock_guard lock(mutex_);
  loop_ = nullptr;
}

EventLoop::EventLoop() : link_(std::make_shared<LoopLink>(this)) {}

EventLoop::~EventLoop() {
  link_->detach();
  // The exchange needs a variable to compare with; it clears the current loop only if that is
  // still this one.
  EventLoop* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

EventLoop* EventLoop::current() { return g_current.load(); }

void EventLoop::setCurrent(EventLoop* loop) { g_current.store(loop); }

std::shared_ptr<LoopLink> currentLoopLink() {
  EventLoop* loop = EventLoop::current();
  return loop ? loop->link() : nullptr;
}

void setUnhandledErrorHook(UnhandledErrorHook hook) {
  UnhandledErrorReporter reporter;
  // An empty hook leaves the reporter empty, which restores the default. A wrapped hook loses the
  // place of the error.
  if (hook) reporter = [hook = std::move(hook)](std::exception_ptr error, std::string_view) { hook(error); };
  setUnhandledErrorReporter(std::move(reporter));
}

void setUnhandledErrorReporter(UnhandledErrorReporter reporter) {
  std::lock_guard lock(hookMutex());
  hookSlot() = std::move(reporter);
}

UnhandledErrorReporter currentUnhandledErrorReporter() {
  std::lock_guard lock(hookMutex());
  return hookSlot();
}

void reportUnhandledError(std::exception_ptr error, std::string_view where) {
  UnhandledErrorReporter hook;
  {
    // Copies the reporter and calls it after unlocking, so that it may replace the reporter itself
    // without a deadlock.
    std::lock_guard lock(hookMutex());
    hook = hookSlot();
  }
  if (hook) {
    hook(error, where);
  } else {
    defaultHook(error, where);
  }
}

}  // namespace toolkit
