/*
 * Places popup content on the screen and builds the standard parts of a dialog. The two routes
 * wrap whatever content they are given, a dialog in the centre and a sheet at the bottom edge,
 * while AlertDialog and DialogTitle build content themselves. Both get their titles from
 * centredTitle, so the look stays the same.
 */
#include "toolkit/material/dialogs.h"

#include "toolkit/material/theme.h"

namespace toolkit {

WidgetRef DialogRoute::layoutContent(BuildContext&, WidgetRef content) {
  return Center(Padding(EdgeInsets::all(40), content));
}

WidgetRef BottomSheetRoute::layoutContent(BuildContext& context, WidgetRef content) {
  const ThemeData& theme = Theme::of(context);
  const BottomSheetTheme& s = theme.bottomSheetTheme;
  double r = s.topRadius;
  Widgets parts;
  // The handle goes in before the content so that it sits on top. Without a colour of its own it
  // is a faint onSurfaceVariant.
  if (s.showDragHandle) {
    Color handle = s.dragHandleColor.value_or(theme.colorScheme.onSurfaceVariant.withOpacity(0.4));
    parts.push_back(Padding(EdgeInsets::symmetric(0, 12),
                            Container({.decoration = BoxDecoration{.color = handle,
                                                                   .borderRadius = BorderRadius::circular(2)},
                                       .width = s.dragHandleSize.width,
                                       .height = s.dragHandleSize.height})));
  }
  parts.push_back(content);
  // Only the top corners are rounded, since the sheet rests on the bottom edge; the clip keeps the
  // content from painting over them.
  WidgetRef sheet = Container(
      {.decoration = BoxDecoration{.color = s.backgroundColor.value_or(theme.cardColor),
                                   .borderRadius = BorderRadius{r, r, 0, 0}},
       .clip = true,
       .child = Column(parts, {.mainAxisSize = MainAxisSize::min, .key = Key("bottom-sheet")})});
  return Align(Alignment::bottomCenter(), SizedBox({.width = kInfinity, .child = sheet}));
}

TextStyle dialogTitleStyle(const ThemeData& theme) { return theme.textTheme.headlineSmall; }

namespace {

// A Text is rebuilt with centred alignment and stretched to the full width, so that each wrapped
// line is centred. Another widget is only centred as a block, which also goes for a Text wrapped
// in something else, as the cast sees just the outermost widget.
WidgetRef centredTitle(const ThemeData& theme, const WidgetRef& title) {
  WidgetRef shown = title;
  if (const auto* text = dynamic_cast<const Text*>(title.get())) {
    // Works on a copy, so the caller's title widget stays as it was.
    TextOptions centred = text->options;
    centred.textAlign = TextAlign::center;
    shown = SizedBox({.width = kInfinity, .child = Text(text->data, centred)});
  } else {
    shown = Center(title);
  }
  return DefaultTextStyle(dialogTitleStyle(theme), shown);
}

}  // namespace

WidgetRef DialogTitle::build(BuildContext& context) const {
  return centredTitle(Theme::of(context), Text(text));
}

// Parts that are not set are left out of the column altogether, so they take up no spacing. With
// MainAxisSize::min the dialog is as tall as its parts.
WidgetRef AlertDialog::build(BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  Widgets parts;
  if (options.title) parts.push_back(centredTitle(theme, options.title));
  // The content gives way when the dialog would not fit the screen.
  if (options.content) parts.push_back(Flexible(DefaultTextStyle(theme.textTheme.bodyMedium, options.content)));
  if (!options.actions.empty()) {
    parts.push_back(Row(options.actions, {.mainAxisAlignment = MainAxisAlignment::end, .spacing = 8}));
  }
  return Container({.padding = EdgeInsets::all(24),
                    .decoration = BoxDecoration{.color = theme.colorScheme.surface,
                                                .borderRadius = BorderRadius::circular(28)},
                    .child = Column(parts, {.crossAxisAlignment = CrossAxisAlignment::start,
                                            .mainAxisSize = MainAxisSize::min,
                                            .spacing = 16})});
}

}  // namespace toolkit
