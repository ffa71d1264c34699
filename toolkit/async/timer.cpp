/*
 * Runs timers as chains of delayed loop tasks, with handle and pending task sharing one State.
 * Each periodic tick posts the next one before it calls the callback, so `task` names the pending
 * tick and cancel() from inside the callback removes it.
 */
#include "toolkit/async/timer.h"

#include <stdexcept>

namespace toolkit {

struct Timer::State {
  std::shared_ptr<LoopLink> link;
  std::function<void()> fn;
  Duration period{0};
  bool periodic = false;
  bool active = true;
  int ticks = 0;
  TaskId task = 0;
};

void Timer::schedule(const std::shared_ptr<State>& state, Duration after) {
  // The pending task owns the state, so a dropped handle leaves the timer running.
  state->task = state->link->postDelayed(after, [s = state] {
    if (!s->active) return;
    // Counted before the callback, which therefore sees tick() as 1 on its first run.
    ++s->ticks;
    if (s->periodic) {
      schedule(s, s->period);
    } else {
      // A one-shot timer is already inactive inside its callback.
      s->active = false;
    }
    auto fn = s->fn;  // the callback may cancel and replace the timer
    fn();
  });
}

Timer Timer::oneShot(Duration delay, std::function<void()> fn) {
  auto link = currentLoopLink();
  if (!link) throw std::logic_error("No current event loop");
  auto state = std::make_shared<State>();
  state->link = link;
  state->fn = std::move(fn);
  schedule(state, delay);
  return Timer(state);
}

Timer Timer::periodic(Duration period, std::function<void()> fn) {
  auto link = currentLoopLink();
  if (!link) throw std::logic_error("No current event loop");
  auto state = std::make_shared<State>();
  state->link = link;
  state->fn = std::move(fn);
  state->periodic = true;
  // A period of 0 would make each tick due at once again, and a loop that runs until nothing is
  // due would never finish; 0 and negative periods become 1.
  state->period = period < Duration(1) ? Duration(1) : period;
  schedule(state, state->period);
  return Timer(state);
}

void Timer::cancel() {
  if (!state_ || !state_->active) return;
  state_->active = false;
  state_->link->cancel(state_->task);
}

bool Timer::isActive() const { return state_ && state_->active; }

int Timer::tick() const { return state_ ? state_->ticks : 0; }

}  // namespace toolkit
