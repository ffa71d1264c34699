/*
 * Builds a dialog with one row for each of two languages and hands the chosen locale back through
 * the navigator. The opening function reduces the current locale to a single flag, Russian or not,
 * and the dialog marks its rows from that flag alone. Choosing a row pops the dialog with that
 * row's locale, which completes the future the caller waits on; nothing here changes the language
 * itself.
 */
#include "lib/ui/widgets/language_selection_dialog.h"

#include "lib/ui/l10n/app_localizations.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/focusable.h"
#include "toolkit/widgets/gesture_detector.h"

namespace app {

using namespace toolkit;

namespace {

// These are the values a caller receives; the country is left empty, so the answer names a
// language only.
const Locale kEnglish{"en", ""};
const Locale kRussian{"ru", ""};

// One selectable row. `current` drives the icon colours, the check mark in place of the arrow, the
// thicker border and the selected state told to accessibility tools, so these signs cannot
// disagree.
WidgetRef languageRow(BuildContext& context, const std::string& title, const std::string& subtitle, bool current,
                      Locale locale, const std::string& key) {
  const ThemeData& theme = Theme::of(context);
  const ColorScheme& scheme = theme.colorScheme;
  TextStyle titleStyle = theme.textTheme.bodyLarge;
  titleStyle.fontWeight = 600;
  TextStyle subtitleStyle = theme.textTheme.bodySmall;
  const Color muted = scheme.onSurfaceVariant;
  // The handler outlives this call and keeps the context's address, not a copy, so it must run
  // only while the dialog that owns the context is still in the tree.
  BuildContext* dialog = &context;
  Widgets row{Icon(Icons::language, 22, current ? scheme.primary : muted), SizedBox::width(14),
              Expanded(Column({Text(title, {.style = titleStyle}), Text(subtitle, {.style = subtitleStyle})},
                              {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min})),
              Icon(current ? Icons::check : Icons::chevronRight, 20, current ? scheme.primary : muted)};
  // The popped value must be a Locale, the type the dialog was opened with; the marked row answers
  // too, with its own locale, so choosing it differs from dismissing the dialog.
  auto choose = [dialog, locale] { Navigator::of(*dialog).pop(locale); };
  WidgetRef body = Semantics(
      {.label = title,
       .selected = current,
       .button = true,
       .child = Container({.padding = EdgeInsets::symmetric(16, 12),
                           .decoration = BoxDecoration{.border = current ? BorderSide{scheme.primary, 1.6}
                                                                         : BorderSide{scheme.outline.withOpacity(0.20), 1},
                                                       .borderRadius = BorderRadius::circular(14)},
                           .child = Row(row)})});
  // The focus wrapper and the tap share one handler, so both ways of choosing give the same
  // result. Opaque hit testing lets a tap on the empty space between the texts count as well.
  return focusable(choose,
                   GestureDetector({.onTap = choose, .behavior = HitTestBehavior::opaque, .child = body, .key = Key(key)}),
                   {.radius = 14}, current);
}

}  // namespace

// Row titles are translated, while the subtitles are fixed in each language's own spelling, so a
// reader can find their language whatever the interface shows now.
WidgetRef LanguageSelectionDialog::build(BuildContext& context) const {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  const ColorScheme& scheme = theme.colorScheme;
  Widgets parts;
  parts.push_back(DialogTitle(l10n.tr("language.selectTitle")));
  // The note names the language given by `russianCurrent`, the same flag that marks a row below,
  // so the two agree. It is only information and has no handler.
  if (showAutoDetectedLabel) {
    TextStyle name = theme.textTheme.bodyLarge;
    name.fontWeight = 600;
    TextStyle note = theme.textTheme.bodySmall;
    note.fontSize = 12;
    parts.push_back(Container(
        {.padding = EdgeInsets::symmetric(14, 12),
         .decoration = BoxDecoration{.color = scheme.primary.withOpacity(0.04),
                                     .border = BorderSide{scheme.primary.withOpacity(0.40), 1},
                                     .borderRadius = BorderRadius::circular(12)},
         .child = Row(
             {Icon(Icons::autoDetect, 20, scheme.primary), SizedBox::width(12),
              Expanded(Column({Text(l10n.tr(russianCurrent ? "language.russian" : "language.english"), {.style = name}),
                               Text(l10n.tr("language.autoDetected"), {.style = note})},
                              {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min}))}),
         .key = Key("language-auto-detected")}));
  }
  // One stop for Tab, at the marked language; the arrow keys go to the other.
  parts.push_back(FocusGroup(
      {.child = Column(
           {languageRow(context, l10n.tr("language.english"), "English", !russianCurrent, kEnglish, "language-english"),
            languageRow(context, l10n.tr("language.russian"), "Русский", russianCurrent, kRussian, "language-russian")},
           {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .spacing = 12})}));
  // The width is fixed at 360 and the height is left open, so the dialog grows by its content when
  // the note is shown.
  return SizedBox(
      {360.0, std::nullopt,
       Container({.padding = EdgeInsets::all(24),
                  .decoration = BoxDecoration{.color = scheme.surface, .borderRadius = BorderRadius::circular(28)},
                  .child = Column(parts, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min,
                                          .spacing = 12})}),
       Key("language-dialog")});
}

Future<std::optional<Locale>> showLanguageSelectionDialog(BuildContext& context, LanguageDialogOptions options) {
  // A locale given by the caller wins over the one in force at `context`.
  const Locale current = options.initialLocale.value_or(Localizations::localeOf(context));
  // Any language other than Russian marks the English row, so exactly one row is marked even for a
  // locale the dialog does not offer.
  const bool russian = canonicalLanguageCode(current.languageCode) == "ru";
  const bool autoDetected = options.showAutoDetectedLabel;
  // The builder captures two plain booleans by value, so it does not depend on `options` or
  // `current`, which end with this function.
  return showDialog<Locale>(
      context,
      [russian, autoDetected](BuildContext&) -> WidgetRef { return LanguageSelectionDialog(russian, autoDetected); },
      {.barrierDismissible = options.barrierDismissible});
}

}  // namespace app
