/*
 * Builds the switch, the checkbox and the drawn part of a radio button, coloured from the theme's
 * scheme. None of them holds state: the value comes in with the options, a tap reports the wished
 * value to the callback, and the look changes once the caller rebuilds with it. A missing callback
 * leaves the tap function empty and picks the disabled colours. Radio<T> compares its values
 * itself and leaves the drawing to radioMark.
 */
#include "toolkit/material/toggles.h"

#include "toolkit/material/buttons.h"
#include "toolkit/material/colors.h"
#include "toolkit/material/theme.h"

namespace toolkit {

WidgetRef Switch::build(BuildContext& context) const {
  const ColorScheme& c = Theme::of(context).colorScheme;
  bool on = options.value;
  bool enabled = bool(options.onChanged);
  // Off, the thumb and the border in a colour that stands out from the surface (3:1 and more).
  const Color offInk = alphaBlend(c.onSurfaceVariant.withOpacity(0.75), c.surface);
  Color track = on ? options.activeColor.value_or(c.primary) : c.surfaceVariant;
  Color thumb = on ? c.onPrimary : offInk;
  Color border = offInk;
  // Dimmed after the colours are chosen, so a caller's activeColor fades too when the switch is
  // disabled.
  if (!enabled) {
    track = track.withOpacity(0.38);
    thumb = thumb.withOpacity(0.38);
    border = border.withOpacity(0.38);
  }
  // The adaptive switch is the same on Windows, whose own toggle has this size too.
  const double width = 52, height = 32;
  // The thumb fills the height that the padding below leaves: 24 + 2 * 4 when on, 18 + 2 * 7 when
  // off, both 32. Change a diameter and its padding together.
  double d = on ? height - 8 : height - 14;
  WidgetRef body = Container(
      {.alignment = on ? Alignment::centerRight() : Alignment::centerLeft(),
       .padding = EdgeInsets::all(on ? 4 : 7),
       .decoration = BoxDecoration{.color = track,
                                   .border = on ? std::nullopt : std::optional<BorderSide>(BorderSide{border, 2}),
                                   .borderRadius = BorderRadius::circular(height / 2)},
       .width = width,
       .height = height,
       .child = Container({.decoration = BoxDecoration{.color = thumb, .shape = BoxShape::circle}, .width = d, .height = d})});
  std::function<void()> tap;
  if (enabled) tap = [f = options.onChanged, on] { f(!on); };
  return tappable(std::move(tap), body, {.checked = on});
}

WidgetRef Checkbox::build(BuildContext& context) const {
  const ColorScheme& c = Theme::of(context).colorScheme;
  bool enabled = bool(options.onChanged);
  bool checked = options.value.value_or(false);
  // No value gives checked false and marked true: the box is filled like a checked one, and the
  // painter draws a bar in place of the tick.
  bool marked = !options.value.has_value() || checked;
  Color fill = enabled ? c.primary : c.onSurface.withOpacity(0.38);
  BoxDecoration box{.borderRadius = BorderRadius::circular(2)};
  if (marked) {
    box.color = fill;
  } else {
    box.border = BorderSide{enabled ? c.onSurfaceVariant : fill, 2};
  }
  bool mixed = !options.value.has_value();
  Color mark = c.onPrimary;
  // The painter runs after this build has returned, so it captures copies.
  WidgetRef glyph = CustomPaint({.painter = [marked, mixed, mark](Canvas& canvas, Size s) {
                                   if (!marked) return;
                                   Paint p{.color = mark, .style = PaintStyle::stroke, .strokeWidth = 2};
                                   if (mixed) {
                                     canvas.drawLine({s.width * 0.25, s.height / 2}, {s.width * 0.75, s.height / 2}, p);
                                     return;
                                   }
                                   Path path;
                                   // In the 18-wide box the tick goes from (3.6, 9) down to (7.56,
                                   // 12.96) and up to (14.4, 5.4).
                                   path.moveTo(s.width * 0.2, s.height * 0.5).lineTo(s.width * 0.42, s.height * 0.72).lineTo(s.width * 0.8, s.height * 0.3);
                                   canvas.drawPath(path, p);
                                 },
                                 .size = {18, 18}});
  std::function<void()> tap;
  // Two states cycle false -> true -> false; a mixed box becomes checked.
  if (enabled) tap = [f = options.onChanged, checked] { f(!checked); };
  return tappable(std::move(tap), Padding(EdgeInsets::all(options.inset), Container({.decoration = box, .width = 18, .height = 18, .child = glyph})),
                  {.checked = checked});
}

// An empty onTap means disabled; selected then changes only the inner dot, not the colour. The
// 20-wide ring with 10 around it makes a 40-wide target, the same as the checkbox's 18 with its
// default inset of 11.
WidgetRef radioMark(BuildContext& context, bool selected, std::function<void()> onTap) {
  const ColorScheme& c = Theme::of(context).colorScheme;
  // Read here because onTap is moved from at the end.
  bool enabled = bool(onTap);
  Color color = !enabled ? c.onSurface.withOpacity(0.38) : selected ? c.primary : c.onSurfaceVariant;
  WidgetRef ring = Container({.alignment = Alignment::center(),
                              .decoration = BoxDecoration{.border = BorderSide{color, 2}, .shape = BoxShape::circle},
                              .width = 20,
                              .height = 20,
                              .child = selected ? WidgetRef(Container({.decoration = BoxDecoration{.color = color, .shape = BoxShape::circle},
                                                                       .width = 10,
                                                                       .height = 10}))
                                                : WidgetRef(SizedBox::shrink())});
  return tappable(std::move(onTap), Padding(EdgeInsets::all(10), ring), {.checked = selected, .selected = selected});
}

}  // namespace toolkit
