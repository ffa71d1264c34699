/*
 * Builds the shared parts of the legal pages from plain strings and the theme. legalPage frames a
 * list of widgets, legalSectionCard wraps one section of it, and legalText turns a multi-line
 * string into paragraphs and LegalBullet rows. Paragraphs and bullets both take their style from
 * legalBodyStyle, so a change there reaches them together. LegalNames supplies the values for the
 * texts and tells when a text cannot be shown for want of one.
 */
#include "lib/ui/screens/legal_page.h"

#include <string_view>

#include <quorvel/build_settings.h>

#include "lib/utils/text.h"
#include "toolkit/material/colors.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/scroll.h"

namespace app {

using namespace toolkit;

LegalNames LegalNames::fromBuild() {
  return {quorvel::build_settings::kOwnerCompany, quorvel::build_settings::kSupportEmail};
}

bool LegalNames::missingIn(const AppLocalizations& strings, const std::string& key) const {
  // Looked up without parameters, because the search below needs the placeholders still in the
  // text.
  const std::string text = strings.tr(key);
  for (const auto& [name, value] : params()) {
    // An empty value matters only where the text names it: with no email set, a text holding
    // "{email}" is missing a value, while one that names just "{company}" is judged by the
    // company.
    if (value.empty() && text.find("{" + name + "}") != std::string::npos) return true;
  }
  return false;
}

WidgetRef legalPage(BuildContext& context, const std::string& title, Widgets content) {
  const ThemeData& theme = Theme::of(context);
  return Scaffold(
      {.appBar = AppBar({.title = Text(title),
                         .backgroundColor = Colors::transparent,
                         .elevation = 0}),
       .body = SingleChildScrollView(Column(content, {.crossAxisAlignment = CrossAxisAlignment::start}),
                                     {.padding = EdgeInsets::all(24)}),
       .backgroundColor = theme.colorScheme.background});
}

WidgetRef legalSectionCard(BuildContext& context, const std::string& title, Widgets body, Key key) {
  const ThemeData& theme = Theme::of(context);
  const ColorScheme& scheme = theme.colorScheme;
  TextStyle heading = theme.textTheme.titleMedium;
  heading.fontWeight = 700;
  Widgets column{Text(title, {.style = heading}), SizedBox::height(12)};
  column.insert(column.end(), body.begin(), body.end());
  // The 16 below the card is the gap to whatever follows it, so callers need no spacer between
  // cards. The key sits on this outer padding and thus covers the gap too.
  return Padding(EdgeInsets::only(0, 0, 0, 16),
                 Container({.padding = EdgeInsets::all(20),
                            .decoration = BoxDecoration{.color = theme.cardColor,
                                                        .border = BorderSide{scheme.outline.withOpacity(0.08), 1},
                                                        .borderRadius = BorderRadius::circular(16)},
                            .child = Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch})}),
                 std::move(key));
}

TextStyle legalBodyStyle(BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  TextStyle body = theme.textTheme.bodyMedium;
  body.height = 1.5;
  body.color = theme.colorScheme.onSurface;
  return body;
}

WidgetRef LegalBullet::build(BuildContext& context) const {
  const Color primary = Theme::of(context).colorScheme.primary;
  // The 8 above the dot lowers it towards the middle of the first text line, since the row aligns
  // its children at the top. Expanded gives the text the remaining width, in which it wraps.
  return Padding(EdgeInsets::only(0, 0, 0, 8),
                 Row({Padding(EdgeInsets::only(0, 8, 0, 0),
                              Container({.decoration = BoxDecoration{.color = primary, .shape = BoxShape::circle},
                                         .width = 6.0,
                                         .height = 6.0})),
                      SizedBox::width(12), Expanded(Text(text, {.style = legalBodyStyle(context)}))},
                     {.crossAxisAlignment = CrossAxisAlignment::start}));
}

// Reads line by line and gathers plain lines in `paragraph` until a blank line, a bullet or the
// end closes it. "A", "B", "", "• x", "• y", "C" gives one text of A and B, a gap of 12, two
// bullets, a gap of 4, and C.
WidgetRef legalText(BuildContext& context, const std::string& text, Key key) {
  constexpr std::string_view kBullet = "\u2022 ";
  Widgets parts;
  bool lastWasBullet = false;
  std::string paragraph;
  auto gapBefore = [&] {
    // A bullet keeps room beneath itself: after one the gap is smaller.
    if (!parts.empty()) parts.push_back(SizedBox::height(lastWasBullet ? 4 : 12));
  };
  auto endParagraph = [&] {
    // Returning before the gap is added keeps several blank lines in a row from adding up to more
    // space.
    if (paragraph.empty()) return;
    gapBefore();
    parts.push_back(Text(paragraph, {.style = legalBodyStyle(context)}));
    paragraph.clear();
    lastWasBullet = false;
  };
  for (const std::string_view line : splitLineViews(text)) {
    if (line.substr(0, kBullet.size()) == kBullet) {
      endParagraph();
      // Only the first bullet of a run gets a gap. A blank line between two bullets leaves
      // lastWasBullet set, so the run goes on.
      if (!lastWasBullet) gapBefore();
      parts.push_back(LegalBullet(std::string(line.substr(kBullet.size()))));
      lastWasBullet = true;
    } else if (line.empty()) {
      endParagraph();
    } else {
      // Line breaks within a paragraph are kept.
      if (!paragraph.empty()) paragraph += '\n';
      paragraph += line;
    }
  }
  // The last paragraph has no blank line after it to close it.
  endParagraph();
  return Column(parts, {.crossAxisAlignment = CrossAxisAlignment::stretch, .key = std::move(key)});
}

WidgetRef legalDateLine(BuildContext& context, const std::string& text) {
  const ThemeData& theme = Theme::of(context);
  TextStyle style = theme.textTheme.bodyMedium;
  style.fontWeight = 600;
  style.color = theme.colorScheme.onSurfaceVariant;
  return Text(text, {.style = style});
}

}  // namespace app
