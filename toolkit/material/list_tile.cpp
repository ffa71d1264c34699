/*
 * These widgets hold no state: each build combines its options with the theme and returns a tree
 * of simpler widgets. The checkbox and switch tiles are thin layers over ListTile, handing it
 * their control as leading or trailing widget and a tap that flips the value. They report the
 * wanted value through `onChanged` and show it once they are rebuilt with it. In Card and Divider
 * an explicit option wins over the widget's own theme, which wins over the general theme.
 */
#include "toolkit/material/list_tile.h"

#include "toolkit/material/buttons.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/focusable.h"

namespace toolkit {

WidgetRef ListTile::build(BuildContext& context) const {
  const ThemeData& t = Theme::of(context);
  const ListTileTheme& lt = t.listTileTheme;
  const ColorScheme& c = t.colorScheme;
  TextStyle title = lt.titleTextStyle.value_or(t.textTheme.bodyLarge);
  TextStyle subtitle = lt.subtitleTextStyle.value_or(t.textTheme.bodyMedium);
  if (options.selected) title.color = c.primary;
  if (!options.enabled) {
    // Fading comes after the selection colour, so a disabled selected tile shows a faded primary
    // title.
    title.color = title.color.withOpacity(0.38);
    subtitle.color = subtitle.color.withOpacity(0.38);
  }
  Widgets texts{DefaultTextStyle(title, options.title ? options.title : SizedBox::shrink())};
  if (options.subtitle) texts.push_back(DefaultTextStyle(subtitle, options.subtitle));
  Widgets row;
  if (options.leading) row.push_back(options.leading);
  // The texts take the width that the leading and trailing widgets leave, which pushes the
  // trailing one to the far edge.
  row.push_back(Expanded(Column(texts, {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min})));
  if (options.trailing) row.push_back(options.trailing);
  // Dense wins over the subtitle: a dense tile starts at 48 with or without one, otherwise it is
  // 72 with a subtitle and 56 without. Taller content can still grow it.
  double minHeight = options.dense ? 48 : (options.subtitle ? 72 : 56);
  WidgetRef body = Container({.padding = EdgeInsets::symmetric(16, options.dense ? 4 : 8),
                              .decoration = BoxDecoration{.borderRadius = BorderRadius::circular(lt.radius)},
                              .constraints = BoxConstraints{0, kInfinity, minHeight, kInfinity},
                              .child = Row(row, {.spacing = 16})});
  std::function<void()> tap = options.enabled ? options.onTap : std::function<void()>{};
  // An enabled tile without a handler is plain content, so it gets semantics but no tap handling.
  // A disabled tile goes on to `tappable` with an empty handler and the swallow mode.
  if (!tap && options.enabled) {
    return Semantics({.enabled = true, .checked = options.checked, .selected = options.selected, .child = body});
  }
  return tappable(std::move(tap), body, {.checked = options.checked, .selected = options.selected}, DisabledTaps::swallow,
                  {.radius = lt.radius, .outset = -2});
}

WidgetRef CheckboxListTile::build(BuildContext&) const {
  std::function<void()> tap;
  // The value is captured at build time, so two taps before a rebuild both report the same new
  // value.
  if (options.onChanged) tap = [f = options.onChanged, v = options.value] { f(!v); };
  std::function<void(std::optional<bool>)> box;
  // The box may report an empty state, which the plain bool callback receives as false.
  if (options.onChanged) box = [f = options.onChanged](std::optional<bool> v) { f(v.value_or(false)); };
  // The tile is the focus stop: it checks the box too.
  WidgetRef checkbox = ExcludeFocus(Checkbox({.value = options.value, .onChanged = box}));
  const bool leading = options.controlAffinity == ListTileControlAffinity::leading;
  return ListTile({.leading = leading ? checkbox : options.secondary,
                   .title = options.title,
                   .subtitle = options.subtitle,
                   .trailing = leading ? options.secondary : checkbox,
                   .onTap = tap,
                   .enabled = bool(options.onChanged),
                   .checked = options.value});
}

WidgetRef SwitchListTile::build(BuildContext&) const {
  std::function<void()> tap;
  if (options.onChanged) tap = [f = options.onChanged, v = options.value] { f(!v); };
  return ListTile({.leading = options.secondary,
                   .title = options.title,
                   .subtitle = options.subtitle,
                   .trailing = ExcludeFocus(
                       Switch({.value = options.value, .onChanged = options.onChanged, .adaptive = options.adaptive})),
                   .onTap = tap,
                   .enabled = bool(options.onChanged),
                   .checked = options.value});
}

WidgetRef Card::build(BuildContext& context) const {
  const ThemeData& t = Theme::of(context);
  const CardTheme& ct = t.cardTheme;
  double elevation = options.elevation.value_or(ct.elevation);
  BoxDecoration d{.color = options.color.value_or(ct.color.value_or(t.cardColor)), .borderRadius = BorderRadius::circular(ct.radius)};
  if (elevation > 0) {
    // The shadow scales with the elevation: 4 gives a downward offset of 2 and a blur of 8.
    d.boxShadow = {BoxShadow{.color = ct.shadowColor.value_or(t.colorScheme.shadow.withOpacity(0.2)),
                             .offset = {0, elevation / 2},
                             .blurRadius = elevation * 2}};
  }
  return Container({.margin = options.margin.value_or(ct.margin), .decoration = d, .clip = true, .child = options.child});
}

WidgetRef Divider::build(BuildContext& context) const {
  const ThemeData& t = Theme::of(context);
  const DividerTheme& dt = t.dividerTheme;
  Color line = color.value_or(dt.color.value_or(t.colorScheme.outlineVariant));
  // `height` is the whole space taken, not the line's thickness: a space of 16 with a thickness of
  // 2 leaves 7 above and below.
  double space = height.value_or(dt.space);
  // The line spans the width it is given.
  return SizedBox({.height = space, .child = Center(Container({.color = line, .width = kInfinity, .height = dt.thickness}))});
}

}  // namespace toolkit
