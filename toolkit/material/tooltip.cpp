/*
 * Shows a one-line bubble over the application after a long press. presentTooltip wraps the child
 * in a gesture detector; on the press it finds the TooltipLayer above and hands its state the
 * message and the child's global rectangle. The state keeps both and rebuilds with the bubble
 * stacked over its child, until a timer takes it away again.
 */
#include "toolkit/material/tooltip.h"

#include <algorithm>

#include "toolkit/material/theme.h"
#include "toolkit/widgets/gesture_detector.h"

namespace toolkit {

namespace {
// A type of its own lets maybeOf find the layer by element type. Only createElement below makes
// one, which the static_cast to the state relies on.
class TooltipLayerElement : public StatefulElement {};
constexpr double kGap = 8, kBubbleHeight = 32;
}  // namespace

std::unique_ptr<StateBase> TooltipLayer::createState() const { return std::make_unique<TooltipLayerState>(); }
std::unique_ptr<Element> TooltipLayer::createElement() const { return std::make_unique<TooltipLayerElement>(); }

TooltipLayerState* TooltipLayer::maybeOf(BuildContext& context) {
  auto* e = context.findAncestor<TooltipLayerElement>();
  return e ? static_cast<TooltipLayerState*>(&e->state()) : nullptr;
}

void TooltipLayerState::show(std::string message, Rect anchor, Duration duration) {
  // The earlier timer would otherwise hide the new bubble early: with a duration of 1500, a second
  // show at 1000 must last to 2500, not 1500.
  timer_.cancel();
  setState([&] {
    message_ = std::move(message);
    anchor_ = anchor;
  });
  timer_ = Timer::oneShot(duration, [this] { hide(); });
}

void TooltipLayerState::hide() {
  timer_.cancel();
  if (message_) setState([&] { message_.reset(); });
}

WidgetRef TooltipLayerState::build(BuildContext& context) {
  Widgets layers{widget().child};
  if (message_) {
    const ThemeData& t = Theme::of(context);
    Offset origin = context.renderObject() ? context.renderObject()->localToGlobal() : Offset{};
    Size area = context.size();
    double below = anchor_.bottom() - origin.dy + kGap;
    // In an area 600 high at origin 0, an anchor from 540 to 570 gives below = 578; 578 + 32
    // passes the end, so the bubble goes to 540 - 8 - 32 = 500.
    double top = below + kBubbleHeight > area.height ? anchor_.top - origin.dy - kGap - kBubbleHeight : below;
    double left = std::max(0.0, anchor_.left - origin.dx);
    TextStyle style = t.textTheme.bodySmall;
    style.color = t.colorScheme.onInverseSurface;
    layers.push_back(Positioned(
        {.left = left, .top = std::max(0.0, top)},
        IgnorePointer(Container({.padding = EdgeInsets::symmetric(8, 6),
                                 .decoration = BoxDecoration{.color = t.colorScheme.inverseSurface.withOpacity(0.9),
                                                             .borderRadius = BorderRadius::circular(4)},
                                 .child = Text(*message_, {.style = style, .maxLines = 1}),
                                 .key = Key("tooltip-bubble")}))));
  }
  return Stack(layers, {.fit = StackFit::expand});
}

WidgetRef presentTooltip(BuildContext&, const std::string& message, WidgetRef child) {
  return Builder([message, child](BuildContext& c) -> WidgetRef {
    return GestureDetector({.onLongPress = [&c, message] {
                              TooltipLayerState* layer = TooltipLayer::maybeOf(c);
                              if (layer && c.renderObject()) layer->show(message, c.renderObject()->globalRect());
                            },
                            .child = child});
  });
}

}  // namespace toolkit
