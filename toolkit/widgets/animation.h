/*
 * Building blocks for animating values. A Ticker reports elapsed time for each frame, an
 * AnimationController owns one and turns that time into a double, a Curve bends the progress, and
 * a Tween carries it over to colors, sizes and other types. The controller's futures end with the
 * run, while its value and status listeners follow it on the way. Starting a ticker or a run that
 * takes time needs a WidgetsBinding instance.
 */
#pragma once

#include <functional>
#include <optional>

#include "toolkit/async/future.h"
#include "toolkit/foundation/change_notifier.h"
#include "toolkit/rendering/painting.h"

namespace toolkit {

// Calls back once per frame while active, with the time since it started.
class Ticker {
 public:
  explicit Ticker(std::function<void(Duration elapsed)> onTick) : onTick_(std::move(onTick)) {}
  ~Ticker();
  // Not copyable, because the binding holds the ticker's address while it is active.
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  void start();
  void stop();
  bool isActive() const { return active_; }
  void tick(Duration frameTime);  // by the binding

 private:
  std::function<void(Duration)> onTick_;
  // Empty from start() until the first tick fills it with that frame's time.
  std::optional<Duration> startedAt_;
  bool active_ = false;
};

// Maps 0..1 to 0..1.
struct Curve {
  // A plain function pointer: cheap to copy, but it cannot carry captured state.
  double (*transform)(double t) = [](double t) { return t; };
  // Clamps the input only; the result is whatever the function returns.
  double operator()(double t) const { return transform(std::clamp(t, 0.0, 1.0)); }
};

struct Curves {
  static const Curve linear;
  static const Curve easeIn;
  static const Curve easeOut;
  static const Curve easeInOut;
  static const Curve easeOutCubic;
  static const Curve easeInOutCubic;
  static const Curve fastOutSlowIn;
};

// Tween::transform picks among these overloads by its type; the compound types are blended field
// by field.
inline double lerpValue(double a, double b, double t) { return lerpDouble(a, b, t); }
inline Color lerpValue(Color a, Color b, double t) { return Color::lerp(a, b, t); }
inline Size lerpValue(Size a, Size b, double t) { return {lerpDouble(a.width, b.width, t), lerpDouble(a.height, b.height, t)}; }
inline Offset lerpValue(Offset a, Offset b, double t) { return {lerpDouble(a.dx, b.dx, t), lerpDouble(a.dy, b.dy, t)}; }
inline Alignment lerpValue(Alignment a, Alignment b, double t) { return {lerpDouble(a.x, b.x, t), lerpDouble(a.y, b.y, t)}; }
inline EdgeInsets lerpValue(EdgeInsets a, EdgeInsets b, double t) {
  return {lerpDouble(a.left, b.left, t), lerpDouble(a.top, b.top, t), lerpDouble(a.right, b.right, t),
          lerpDouble(a.bottom, b.bottom, t)};
}

template <class T>
struct Tween {
  T begin{};
  T end{};
  // t is passed on unclamped.
  T transform(double t) const { return lerpValue(begin, end, t); }
};
using ColorTween = Tween<Color>;
using SizeTween = Tween<Size>;
using AlignmentTween = Tween<Alignment>;

// dismissed and completed are the resting states at the lower and upper bound. forward and reverse
// give the direction of a run and remain after a stop midway.
enum class AnimationStatus { dismissed, forward, reverse, completed };

// A value from lowerBound to upperBound driven by frames over `duration`. Notifies on every
// change of the value; status listeners hear of starts and ends.
class AnimationController : public ChangeNotifier {
 public:
  explicit AnimationController(Duration duration, double value = 0, double lowerBound = 0, double upperBound = 1);
  ~AnimationController() override;

  double value() const { return value_; }
  void setValue(double v);
  // Read when a run starts, so a change takes effect with the next one.
  Duration duration;
  // When empty, reverse() uses duration.
  std::optional<Duration> reverseDuration;
  AnimationStatus status() const { return status_; }
  // Follows the ticker, not the status: after a stop midway it is false though status() may still
  // be forward.
  bool isAnimating() const { return ticker_.isActive(); }
  bool isCompleted() const { return status_ == AnimationStatus::completed; }
  bool isDismissed() const { return status_ == AnimationStatus::dismissed; }

  // Each returns a future that completes when the run ends (also when stopped or replaced).
  Future<void> forward(std::optional<double> from = std::nullopt);
  Future<void> reverse(std::optional<double> from = std::nullopt);
  // Without a duration the time is scaled by the distance to the target. This is the one run that
  // takes a curve; the others are linear.
  Future<void> animateTo(double target, std::optional<Duration> duration = std::nullopt, Curve curve = Curves::linear);
  // Runs forever (until stop): up, and down again when `reverse`.
  void repeat(bool reverse = false);
  // Leaves value and status as they are and completes the pending future.
  void stop();
  // Goes through setValue, so it ends a run and notifies the listeners.
  void reset() { setValue(lowerBound_); }
  void dispose() override;

  ListenerId addStatusListener(std::function<void(AnimationStatus)> listener);
  void removeStatusListener(ListenerId id);

 private:
  void run(double target, Duration length, Curve curve, bool repeating);
  void onTick(Duration elapsed);
  void setStatus(AnimationStatus s);
  void finishRun();

  double value_;
  double lowerBound_, upperBound_;
  AnimationStatus status_ = AnimationStatus::dismissed;
  Ticker ticker_;
  // The values at the start and end of the current run; onTick blends between them.
  double from_ = 0, to_ = 0;
  Duration length_{0};
  Curve curve_;
  bool repeating_ = false, repeatReverse_ = false;
  // Filled only while a run is under way.
  std::optional<Completer<void>> done_;
  std::vector<std::pair<ListenerId, std::function<void(AnimationStatus)>>> statusListeners_;
  ListenerId nextStatusId_ = 1;
};

}  // namespace toolkit
