/*
 * Keeps a tween and a controller in state, so that a widget described only by its target moves
 * there from whatever it shows now. TweenAnimationBuilderState compares each new target with the
 * tween's end and restarts the controller when they differ; controller ticks call setState, and
 * build hands the eased value to the builder. The stateless widgets further down keep nothing
 * between frames: they wrap TweenAnimationBuilder with a builder for one property.
 */
#pragma once

// Widgets that animate to a new target value whenever they are rebuilt with one.

#include <functional>

#include "toolkit/widgets/animation.h"
#include "toolkit/widgets/basic.h"

namespace toolkit {

template <class T>
class TweenAnimationBuilder : public StatefulWidget {
 public:
  using Builder = std::function<WidgetRef(BuildContext&, const T& value, const WidgetRef& child)>;
  TweenAnimationBuilder(T target, Duration duration, Builder builder, Curve curve = Curves::linear, WidgetRef child = {},
                        Key key = {})
      : StatefulWidget(std::move(key)),
        target(std::move(target)),
        duration(duration),
        curve(curve),
        builder(std::move(builder)),
        child(std::move(child)) {}
  std::unique_ptr<StateBase> createState() const override;

  T target;
  Duration duration;
  Curve curve;
  Builder builder;
  WidgetRef child;
};

template <class T>
class TweenAnimationBuilderState : public State<TweenAnimationBuilder<T>> {
 public:
  void initState() override {
    // Both ends start as the first target, so the first build shows it at rest instead of moving
    // in from some default.
    tween_ = {this->widget().target, this->widget().target};
    controller_ = std::make_unique<AnimationController>(this->widget().duration, 1.0);
    controller_->addListener([this] { this->setState(); });
  }
  void didUpdateWidget(const TweenAnimationBuilder<T>& old) override {
    (void)old;
    controller_->duration = this->widget().duration;
    // Compared with the end of the tween, not with the old widget: a rebuild with the same target
    // lets a running animation go on undisturbed.
    if (!(this->widget().target == tween_.end)) {
      // Must come before the end is replaced and the controller restarted, since current() reads
      // both. A linear run from 0 to 1 turned back to 0 at 0.4 thus goes from 0.4 to 0 without a
      // jump.
      tween_.begin = current();
      tween_.end = this->widget().target;
      unawaited(controller_->forward(0.0));
    }
  }
  void dispose() override { controller_->dispose(); }
  WidgetRef build(BuildContext& context) override { return this->widget().builder(context, current(), this->widget().child); }

 private:
  // The curve bends the progress before the tween maps it to a value.
  T current() const { return tween_.transform(this->widget().curve(controller_->value())); }
  Tween<T> tween_;
  std::unique_ptr<AnimationController> controller_;
};

template <class T>
std::unique_ptr<StateBase> TweenAnimationBuilder<T>::createState() const {
  return std::make_unique<TweenAnimationBuilderState<T>>();
}

class AnimatedAlign : public StatelessWidget {
 public:
  AnimatedAlign(Alignment alignment, Duration duration, WidgetRef child, Curve curve = Curves::linear,
                std::optional<double> widthFactor = {}, std::optional<double> heightFactor = {})
      : alignment(alignment), duration(duration), curve(curve), child(std::move(child)),
        widthFactor(widthFactor), heightFactor(heightFactor) {}
  WidgetRef build(BuildContext&) const override {
    // Copied for the builder, which runs again on later ticks, after this call has returned.
    auto wf = widthFactor, hf = heightFactor;
    // The child travels beside the builder, so a tick makes a new Align around the same child
    // reference.
    return TweenAnimationBuilder<Alignment>(
        alignment, duration, [wf, hf](BuildContext&, const Alignment& a, const WidgetRef& c) { return Align(a, c, wf, hf); },
        curve, child);
  }
  Alignment alignment;
  Duration duration;
  Curve curve;
  WidgetRef child;
  std::optional<double> widthFactor, heightFactor;
};

class AnimatedOpacity : public StatelessWidget {
 public:
  AnimatedOpacity(double opacity, Duration duration, WidgetRef child, Curve curve = Curves::linear)
      : opacity(opacity), duration(duration), curve(curve), child(std::move(child)) {}
  WidgetRef build(BuildContext&) const override {
    return TweenAnimationBuilder<double>(
        opacity, duration, [](BuildContext&, const double& o, const WidgetRef& c) { return Opacity(o, c); }, curve, child);
  }
  double opacity;
  Duration duration;
  Curve curve;
  WidgetRef child;
};

// A box whose colour (and optional corner radius) animates, like an animated container's.
class AnimatedColoredBox : public StatelessWidget {
 public:
  AnimatedColoredBox(Color color, Duration duration, WidgetRef child, BorderRadius radius = {}, Curve curve = Curves::linear)
      : color(color), duration(duration), radius(radius), curve(curve), child(std::move(child)) {}
  WidgetRef build(BuildContext&) const override {
    // The radius is captured, not tweened: a changed one shows whole at the next build, while the
    // colour gets there step by step.
    BorderRadius r = radius;
    return TweenAnimationBuilder<Color>(
        color, duration,
        [r](BuildContext&, const Color& c, const WidgetRef& ch) {
          return DecoratedBox(BoxDecoration{.color = c, .borderRadius = r}, ch);
        },
        curve, child);
  }
  Color color;
  Duration duration;
  BorderRadius radius;
  Curve curve;
  WidgetRef child;
};

}  // namespace toolkit
