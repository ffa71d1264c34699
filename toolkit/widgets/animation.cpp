/*
 * Drives values from frame times. A Ticker registers with the WidgetsBinding and turns frame times
 * into time since its first tick; AnimationController maps that time through a curve onto its
 * range and tells its listeners. Runs start in run(), which first ends the one before. done_ holds
 * the completer of the run under way, and finishRun() completes it whether the run reached its
 * target, was stopped or was replaced.
 */
#include "toolkit/widgets/animation.h"

#include <cmath>

#include "toolkit/widgets/binding.h"

namespace toolkit {

namespace {

// y of the cubic bezier (0,0) (x1,y1) (x2,y2) (1,1) at x = t.
double cubic(double x1, double y1, double x2, double y2, double t) {
  // The end points are fixed at 0 and 1, so only the two inner control coordinates are needed; the
  // same formula serves x and y.
  auto eval = [](double a, double b, double m) {
    return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
  };
  // For x1 and x2 within 0..1, x never falls as m grows, so halving finds the m whose x is t.
  // Forty halvings leave an interval of about 1e-12.
  double lo = 0, hi = 1;
  for (int i = 0; i < 40; ++i) {
    double mid = (lo + hi) / 2;
    if (eval(x1, x2, mid) < t) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // The m found for x now gives y. For easeInOut at t = 0.5, m is 0.5 and so is y.
  return eval(y1, y2, (lo + hi) / 2);
}

}  // namespace

const Curve Curves::linear{[](double t) { return t; }};
const Curve Curves::easeIn{[](double t) { return cubic(0.42, 0, 1, 1, t); }};
const Curve Curves::easeOut{[](double t) { return cubic(0, 0, 0.58, 1, t); }};
const Curve Curves::easeInOut{[](double t) { return cubic(0.42, 0, 0.58, 1, t); }};
const Curve Curves::easeOutCubic{[](double t) { return cubic(0.215, 0.61, 0.355, 1, t); }};
const Curve Curves::easeInOutCubic{[](double t) { return cubic(0.645, 0.045, 0.355, 1, t); }};
const Curve Curves::fastOutSlowIn{[](double t) { return cubic(0.4, 0, 0.2, 1, t); }};

// Takes the ticker off the binding's list, which would otherwise keep a pointer to a dead object.
Ticker::~Ticker() { stop(); }

void Ticker::start() {
  // Starting an active ticker changes nothing, so its time origin stays.
  if (active_) return;
  active_ = true;
  // The origin is taken from the first tick, not from this call, so a wait before the first frame
  // does not count as elapsed time.
  startedAt_.reset();
  WidgetsBinding::instance().addTicker(this);
}

void Ticker::stop() {
  if (!active_) return;
  active_ = false;
  // The binding may already be gone when a ticker stops, hence maybeInstance().
  if (auto* b = WidgetsBinding::maybeInstance()) b->removeTicker(this);
}

void Ticker::tick(Duration frameTime) {
  if (!active_) return;
  // Frame times of 1000 and 1016 give elapsed times of 0 and 16.
  if (!startedAt_) startedAt_ = frameTime;
  onTick_(frameTime - *startedAt_);
}

AnimationController::AnimationController(Duration duration, double value, double lowerBound, double upperBound)
    : duration(duration),
      value_(std::clamp(value, lowerBound, upperBound)),
      lowerBound_(lowerBound),
      upperBound_(upperBound),
      ticker_([this](Duration elapsed) { onTick(elapsed); }) {
  status_ = value_ >= upperBound_ ? AnimationStatus::completed : AnimationStatus::dismissed;
}

AnimationController::~AnimationController() {
  ticker_.stop();
  finishRun();
}

void AnimationController::setValue(double v) {
  // Ends the run first, or its next tick would overwrite the value set here.
  stop();
  value_ = std::clamp(v, lowerBound_, upperBound_);
  // A value strictly between the bounds keeps the status it had.
  setStatus(value_ >= upperBound_ ? AnimationStatus::completed : value_ <= lowerBound_ ? AnimationStatus::dismissed : status_);
  notifyListeners();
}

Future<void> AnimationController::forward(std::optional<double> from) {
  if (from) value_ = std::clamp(*from, lowerBound_, upperBound_);
  double span = upperBound_ - lowerBound_;
  // Only the remaining distance takes time: with a duration of 300 and a value of 0.75 in 0..1 the
  // run lasts 75. Equal bounds give length 0, which finishes at once.
  Duration length(span > 0 ? std::llround(double(duration.count()) * (upperBound_ - value_) / span) : 0);
  run(upperBound_, length, Curves::linear, false);
  // A run of zero length leaves no completer behind, so the caller gets a future that is already
  // complete.
  return done_ ? done_->future() : Future<void>::value();
}

Future<void> AnimationController::reverse(std::optional<double> from) {
  if (from) value_ = std::clamp(*from, lowerBound_, upperBound_);
  double span = upperBound_ - lowerBound_;
  Duration full = reverseDuration.value_or(duration);
  // The mirror of forward(): from 0.75 down to 0 a full length of 300 becomes 225.
  Duration length(span > 0 ? std::llround(double(full.count()) * (value_ - lowerBound_) / span) : 0);
  run(lowerBound_, length, Curves::linear, false);
  return done_ ? done_->future() : Future<void>::value();
}

Future<void> AnimationController::animateTo(double target, std::optional<Duration> length, Curve curve) {
  target = std::clamp(target, lowerBound_, upperBound_);
  double span = upperBound_ - lowerBound_;
  // A length given by the caller is used whole; only the default is scaled by the distance.
  Duration l = length.value_or(Duration(span > 0 ? std::llround(double(duration.count()) * std::abs(target - value_) / span) : 0));
  run(target, l, curve, false);
  return done_ ? done_->future() : Future<void>::value();
}

void AnimationController::repeat(bool reverse) {
  repeatReverse_ = reverse;
  run(upperBound_, duration, Curves::linear, true);
}

void AnimationController::run(double target, Duration length, Curve curve, bool repeating) {
  // start() ignores an active ticker, so without this stop the new run would go on with the old
  // time origin.
  ticker_.stop();
  finishRun();
  from_ = value_;
  to_ = target;
  length_ = length;
  curve_ = curve;
  repeating_ = repeating;
  if (length.count() <= 0 && !repeating) {
    value_ = target;
    setStatus(target >= upperBound_ ? AnimationStatus::completed : target <= lowerBound_ ? AnimationStatus::dismissed : status_);
    notifyListeners();
    return;
  }
  done_.emplace();
  setStatus(target >= value_ ? AnimationStatus::forward : AnimationStatus::reverse);
  ticker_.start();
}

void AnimationController::onTick(Duration elapsed) {
  if (repeating_) {
    // At least 1, so that a zero duration does not divide by zero.
    double period = std::max<double>(1, double(length_.count()));
    double cycles = double(elapsed.count()) / period;
    // With a period of 200 and 250 elapsed, cycles is 1.25 and phase 0.25. That is an odd cycle,
    // so with repeatReverse_ t is 0.75 on the way down, otherwise 0.25.
    double phase = cycles - std::floor(cycles);
    bool down = repeatReverse_ && (int(std::floor(cycles)) % 2 == 1);
    double t = down ? 1 - phase : phase;
    if (cycles == 0) t = (from_ - lowerBound_) / std::max(1e-9, upperBound_ - lowerBound_);
    value_ = lowerBound_ + (upperBound_ - lowerBound_) * t;
    setStatus(down ? AnimationStatus::reverse : AnimationStatus::forward);
    notifyListeners();
    return;
  }
  // A late frame can overshoot the length, so t is capped at 1.
  double t = length_.count() > 0 ? std::min(1.0, double(elapsed.count()) / double(length_.count())) : 1;
  value_ = from_ + (to_ - from_) * curve_(t);
  if (t >= 1) {
    // Sets the exact target, since the curve arithmetic may end a hair beside it.
    value_ = to_;
    // Stopped before the listeners run, so they see isAnimating() as false.
    ticker_.stop();
    setStatus(to_ >= upperBound_ ? AnimationStatus::completed : to_ <= lowerBound_ ? AnimationStatus::dismissed : status_);
    notifyListeners();
    finishRun();
    return;
  }
  notifyListeners();
}

void AnimationController::stop() {
  ticker_.stop();
  repeating_ = false;
  finishRun();
}

void AnimationController::finishRun() {
  if (done_) {
    // The completer is copied and done_ cleared first, so code reached through complete() finds no
    // run pending.
    auto c = *done_;
    done_.reset();
    if (!c.isCompleted()) c.complete();
  }
}

void AnimationController::dispose() {
  stop();
  ChangeNotifier::dispose();
  statusListeners_.clear();
}

ListenerId AnimationController::addStatusListener(std::function<void(AnimationStatus)> listener) {
  ListenerId id = nextStatusId_++;
  statusListeners_.emplace_back(id, std::move(listener));
  return id;
}

void AnimationController::removeStatusListener(ListenerId id) {
  std::erase_if(statusListeners_, [id](const auto& p) { return p.first == id; });
}

void AnimationController::setStatus(AnimationStatus s) {
  if (s == status_) return;
  status_ = s;
  // Goes through a copy, so a listener may add or remove listeners; one removed during the round
  // is still called this time.
  auto listeners = statusListeners_;
  for (auto& [id, fn] : listeners) fn(s);
}

}  // namespace toolkit
