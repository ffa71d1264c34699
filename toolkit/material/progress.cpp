/*
 * Builds two progress indicators, an avatar and a chip out of basic widgets. Colours come from the
 * widget's own settings or its component theme where given, and from the colour scheme otherwise.
 * The indicators compute their look inside a painter from the size it is handed, while the other
 * two only compose containers.
 */
#include "toolkit/material/progress.h"

#include <algorithm>
#include <numbers>

#include "toolkit/material/buttons.h"
#include "toolkit/material/theme.h"

namespace toolkit {

WidgetRef CircularProgressIndicator::build(BuildContext& context) const {
  const ColorScheme& c = Theme::of(context).colorScheme;
  Color color = options.color.value_or(c.primary);
  std::optional<Color> track = options.backgroundColor;
  std::optional<double> value = options.value;
  double stroke = options.strokeWidth;
  // Captures copies of the locals, so painting later does not depend on this widget or the theme
  // reference.
  return CustomPaint({.painter = [=](Canvas& canvas, Size s) {
                        // Inset by half the stroke, which is centred on the path: at 36 wide with
                        // a stroke of 4 the radius is 16, and the outer edge lands on 18.
                        Rect oval{stroke / 2, stroke / 2, s.width - stroke, s.height - stroke};
                        Paint p{.color = color, .style = PaintStyle::stroke, .strokeWidth = stroke, .strokeCap = StrokeCap::round};
                        if (track) {
                          Paint tp = p;
                          tp.color = *track;
                          canvas.drawCircle(oval.center(), oval.width / 2, tp);
                        }
                        // A value of 0.25 sweeps a quarter turn and anything above 1 a full one;
                        // without a value the arc is a fixed three quarters.
                        double sweep = value ? std::clamp(*value, 0.0, 1.0) * 2 * std::numbers::pi : std::numbers::pi * 1.5;
                        // Starts at the top of the circle rather than at its right side.
                        canvas.drawPath(Path().arcTo(oval, -std::numbers::pi / 2, sweep), p);
                      },
                      .size = {36, 36}});
}

WidgetRef LinearProgressIndicator::build(BuildContext& context) const {
  const ColorScheme& c = Theme::of(context).colorScheme;
  Color color = options.color.value_or(c.primary);
  Color track = options.backgroundColor.value_or(c.surfaceVariant);
  std::optional<double> value = options.value;
  return SizedBox({.width = kInfinity,
                   .height = options.strokeWidth,
                   .child = CustomPaint({.painter = [=](Canvas& canvas, Size s) {
                     canvas.drawRect({0, 0, s.width, s.height}, Paint{.color = track});
                     // On a width of 200, a value of 0.25 fills 50; without a value the fill is a
                     // fixed 80.
                     double share = value ? std::clamp(*value, 0.0, 1.0) : 0.4;
                     canvas.drawRect({0, 0, s.width * share, s.height}, Paint{.color = color});
                   }})});
}

WidgetRef CircleAvatar::build(BuildContext& context) const {
  const ColorScheme& c = Theme::of(context).colorScheme;
  // The default radius of 20 gives a box 40 on each side, and the child is clipped to the same
  // round shape.
  return Container({.alignment = Alignment::center(),
                    .decoration = BoxDecoration{.color = backgroundColor.value_or(c.primaryContainer), .shape = BoxShape::circle},
                    .width = radius * 2,
                    .height = radius * 2,
                    .child = ClipOval(child)});
}

WidgetRef Chip::build(BuildContext& context) const {
  const ThemeData& t = Theme::of(context);
  const ChipTheme& ct = t.chipTheme;
  const ColorScheme& c = t.colorScheme;
  Color bg = options.selected ? ct.selectedColor.value_or(c.secondaryContainer) : ct.backgroundColor.value_or(c.surface);
  TextStyle label = ct.labelStyle.value_or(t.textTheme.labelLarge);
  Widgets row;
  if (options.avatar) row.push_back(options.avatar);
  row.push_back(DefaultTextStyle(label, options.label));
  WidgetRef body = Container({.padding = ct.padding,
                              .decoration = BoxDecoration{.color = bg, .borderRadius = BorderRadius::circular(ct.radius)},
                              .child = Row(row, {.mainAxisSize = MainAxisSize::min, .spacing = 8})});
  // A chip without a handler still reports its selected state, but takes no taps.
  if (!options.onPressed) return Semantics({.selected = options.selected, .child = body});
  return tappable(options.onPressed, body, {.selected = options.selected});
}

}  // namespace toolkit
