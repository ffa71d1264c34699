/*
 * Builds the button widgets from theme colours and the caller's options. Each one styles its body
 * first and then hands it to tappable, which adds tap handling, keyboard focus and semantics in
 * that order from the inside out. An empty callback is what marks a button as disabled throughout.
 */
#include "toolkit/material/buttons.h"

#include "toolkit/material/theme.h"
#include "toolkit/widgets/gesture_detector.h"

namespace toolkit {

namespace {

Color primaryOf(BuildContext& context) { return Theme::of(context).colorScheme.primary; }

}  // namespace

// A ring without a colour takes the theme's primary, passed as a function so that it is looked up
// with a build context rather than here.
WidgetRef focusable(std::function<void()> onActivate, WidgetRef child, FocusRing ring, bool selected) {
  if (!ring.color) ring.color = &primaryOf;
  // Read before onActivate is moved away below; a disabled child cannot take focus.
  const bool enabled = bool(onActivate);
  return Focus({.canFocus = enabled, .onActivate = std::move(onActivate), .ring = ring, .selected = selected, .child = std::move(child)});
}

WidgetRef tappable(std::function<void()> onTap, WidgetRef child, SemanticsOptions semantics, DisabledTaps disabledTaps,
                   FocusRing ring) {
  // Must be read before onTap is moved into the gesture detector.
  bool enabled = bool(onTap);
  const bool selected = semantics.selected.value_or(false);
  // A copy, since both the gesture detector and the focus widget need the callback.
  std::function<void()> activate = onTap;
  WidgetRef inner;
  if (enabled) {
    inner = GestureDetector({.onTap = std::move(onTap), .behavior = HitTestBehavior::opaque, .child = std::move(child)});
  } else if (disabledTaps == DisabledTaps::passToParent) {
    inner = IgnorePointer(std::move(child));
  } else {
    // Takes the tap and does nothing, so a tappable parent (a list tile) does not get it.
    inner = GestureDetector({.onTap = [] {}, .behavior = HitTestBehavior::opaque, .child = AbsorbPointer(std::move(child))});
  }
  // These three fields are overwritten whatever the caller passed; the others, such as the label,
  // are kept.
  semantics.enabled = enabled;
  semantics.button = true;
  semantics.child = focusable(std::move(activate), inner, ring, selected);
  return Semantics(std::move(semantics));
}

// Colours are settled in layers, each overriding the one before: the kind's defaults, the caller's
// colours, then the disabled look. Moving the disabled step earlier would let a custom colour make
// a dead button look active.
WidgetRef Button::build(BuildContext& context) const {
  const ColorScheme& c = Theme::of(context).colorScheme;
  bool on = enabled();
  BoxDecoration deco;
  deco.borderRadius = BorderRadius::circular(options.radius);
  Color fg = c.primary;
  switch (kind) {
    case ButtonKind::text: break;
    case ButtonKind::filled:
      deco.color = c.primary;
      fg = c.onPrimary;
      break;
    case ButtonKind::tonal:
      deco.color = c.secondaryContainer;
      fg = c.onSecondaryContainer;
      break;
    case ButtonKind::outlined: deco.border = BorderSide{c.outline, 1}; break;
    case ButtonKind::elevated:
      deco.color = c.surface;
      deco.boxShadow = {BoxShadow{.color = c.shadow.withOpacity(0.2), .offset = {0, 1}, .blurRadius = 2}};
      break;
    case ButtonKind::gradient:
      deco.gradient = options.gradient.value_or(LinearGradient{.colors = {c.primary, c.secondary}});
      fg = c.onPrimary;
      break;
  }
  // Applies to every kind, so a text or outlined button gains a fill here.
  if (options.backgroundColor) deco.color = *options.backgroundColor;
  if (options.foregroundColor) fg = *options.foregroundColor;
  if (!on) {
    fg = c.onSurface.withOpacity(0.38);
    // Only a button that already has a fill gets the grey one; plain text and outlined buttons
    // stay unfilled. The gradient is dropped so that the grey replaces it.
    if (deco.color || deco.gradient) {
      deco.gradient.reset();
      deco.color = c.onSurface.withOpacity(0.12);
    }
  }
  TextStyle label = Theme::of(context).textTheme.labelLarge;
  label.color = fg;
  WidgetRef body = Container({.padding = options.padding,
                              .decoration = deco,
                              .child = DefaultTextStyle(label, Align(Alignment::center(), options.child, 1.0, 1.0))});
  // The ring gets the same radius as the decoration, so both follow one outline.
  return tappable(options.onPressed, body, {}, DisabledTaps::swallow, {.radius = options.radius});
}

WidgetRef IconButton::build(BuildContext& context) const {
  const ThemeData& t = Theme::of(context);
  bool on = bool(options.onPressed);
  // The first colour present wins: the caller's, the icon theme's, then the scheme's. The disabled
  // colour replaces any of them.
  Color color = options.color.value_or(t.iconTheme.color.value_or(t.colorScheme.onSurfaceVariant));
  if (!on) color = t.colorScheme.onSurface.withOpacity(0.38);
  WidgetRef body = Padding(EdgeInsets::all(8), Icon(options.icon, options.size.value_or(t.iconTheme.size), color));
  WidgetRef button = tappable(options.onPressed, body, {.label = options.tooltip});
  // The tooltip text doubles as the semantics label; when it is empty, no tooltip is wrapped
  // around the button.
  return options.tooltip.empty() ? button : WidgetRef(Tooltip(options.tooltip, button));
}

// Icon and label are both optional and share one foreground colour. A label switches the padding
// from 16 on all sides to the wider symmetric form, and the row shrinks to its content.
WidgetRef FloatingActionButton::build(BuildContext& context) const {
  const ThemeData& t = Theme::of(context);
  const auto& f = t.floatingActionButtonTheme;
  Color fg = f.foregroundColor.value_or(t.colorScheme.onPrimaryContainer);
  Widgets row;
  if (options.icon) row.push_back(Icon(*options.icon, 24, fg));
  if (options.label) {
    TextStyle s = t.textTheme.labelLarge;
    s.color = fg;
    row.push_back(DefaultTextStyle(s, options.label));
  }
  WidgetRef body = Container(
      {.padding = options.label ? EdgeInsets::symmetric(20, 16) : EdgeInsets::all(16),
       .decoration = BoxDecoration{.color = f.backgroundColor.value_or(t.colorScheme.primaryContainer),
                                   .borderRadius = BorderRadius::circular(f.radius)},
       .child = Row(row, {.mainAxisSize = MainAxisSize::min, .spacing = 8})});
  WidgetRef button = tappable(options.onPressed, body, {.label = options.tooltip}, DisabledTaps::swallow, {.radius = f.radius});
  return options.tooltip.empty() ? button : WidgetRef(Tooltip(options.tooltip, button));
}

}  // namespace toolkit
