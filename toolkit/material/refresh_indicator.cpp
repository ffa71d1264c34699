/*
 * Turns the child's scroll notifications into a pull distance and runs onRefresh when the pull is
 * let go far enough. The listener set up in build feeds onScroll, which hands over to show. While
 * refreshing_ is set, further pulls are ignored and the indicator spins at a fixed place.
 */
#include "toolkit/material/refresh_indicator.h"

#include <algorithm>

#include "toolkit/material/progress.h"
#include "toolkit/material/theme.h"

namespace toolkit {

std::unique_ptr<StateBase> RefreshIndicator::createState() const { return std::make_unique<RefreshIndicatorState>(); }

bool RefreshIndicatorState::onScroll(const ScrollNotification& n) {
  if (refreshing_ || n.depth != 0) return false;  // only the nearest scroll view pulls
  switch (n.kind) {
    case ScrollNotificationKind::start: pull_ = 0; break;
    case ScrollNotificationKind::metrics: break;
    case ScrollNotificationKind::overscroll:
      // Overscroll past the top is negative, so subtracting it makes the pull grow: -30 and then
      // -60 give 90, beyond the default trigger of 80.
      if (n.overscroll < 0 && n.metrics.pixels <= 0) setState([&] { pull_ -= n.overscroll; });
      break;
    case ScrollNotificationKind::update:
      if (pull_ > 0 && n.scrollDelta > 0) setState([&] { pull_ = 0; });  // back into the content
      break;
    case ScrollNotificationKind::end:
      // Reaching the distance exactly is enough; a shorter pull is dropped and the indicator goes
      // away.
      if (pull_ >= widget().options.triggerDistance) {
        unawaited(show());
      } else if (pull_ > 0) {
        setState([&] { pull_ = 0; });
      }
      break;
  }
  return false;
}

Future<void> RefreshIndicatorState::show() {
  if (refreshing_ || !widget().options.onRefresh) co_return;
  setState([&] {
    refreshing_ = true;
    pull_ = 0;
  });
  // Held back so that refreshing_ is cleared after a failure as well as a success, before the
  // error goes on to whoever awaits show.
  std::exception_ptr failure;
  try {
    co_await whileMounted(widget().options.onRefresh());
  } catch (...) {
    failure = std::current_exception();
  }
  setState([&] { refreshing_ = false; });
  if (failure) std::rethrow_exception(failure);
}

WidgetRef RefreshIndicatorState::build(BuildContext& context) {
  const ThemeData& t = Theme::of(context);
  const auto& o = widget().options;
  Widgets layers{NotificationListener<ScrollNotification>([this](const ScrollNotification& n) { return onScroll(n); }, o.child)};
  if (refreshing_ || pull_ > 0) {
    double share = std::min(1.0, pull_ / o.triggerDistance);
    std::optional<double> value;
    // No value while refreshing makes the indicator indeterminate.
    if (!refreshing_) value = share;
    // The indicator moves down with the pull: 40 of 80 gives a share of 0.5 and a top of 20, and
    // from the trigger distance on it rests at 40.
    double top = refreshing_ ? 40 : 40 * share;
    layers.push_back(Positioned({.left = 0.0, .top = top, .right = 0.0},
                                Center(Container({.padding = EdgeInsets::all(8),
                                                  .decoration = BoxDecoration{.color = t.colorScheme.surface, .shape = BoxShape::circle},
                                                  .child = SizedBox::square(24, CircularProgressIndicator({.value = value,
                                                                                                           .strokeWidth = 2.5,
                                                                                                           .color = o.color.value_or(t.colorScheme.primary)})),
                                                  .key = Key("refresh-indicator")}))));
  }
  return Stack(layers, {.fit = StackFit::expand});
}

}  // namespace toolkit
