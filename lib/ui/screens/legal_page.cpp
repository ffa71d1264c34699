#include "lib/ui/screens/legal_page.h"

#include <quorvel/build_settings.h>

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
  const std::string text = strings.tr(key);
  for (const auto& [name, value] : params()) {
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

WidgetRef legalDateLine(BuildContext& context, const std::string& text) {
  const ThemeData& theme = Theme::of(context);
  TextStyle style = theme.textTheme.bodyMedium;
  style.fontWeight = 600;
  style.color = theme.colorScheme.onSurfaceVariant;
  return Text(text, {.style = style});
}

}  // namespace app
