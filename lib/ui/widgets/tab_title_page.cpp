/*
 * Builds a page whose transparent app bar carries only the optional leading widget, while the
 * translated, centred title heads the body's column and the caller's widgets follow it in their
 * given order, stretched across the page.
 */
#include "lib/ui/widgets/tab_title_page.h"

#include "lib/ui/l10n/app_localizations.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"

namespace app {

using namespace toolkit;

WidgetRef TabTitlePage::build(BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  const std::string title = AppLocalizations::of(context).tr(titleKey);
  Widgets content{Padding(EdgeInsets::all(24), Center(Text(title, {.style = theme.textTheme.titleLarge})))};
  for (const WidgetRef& widget : below) content.push_back(widget);
  return Scaffold({.appBar = AppBar({.leading = leading, .backgroundColor = Color::transparent()}),
                   .body = Column(content, {.crossAxisAlignment = CrossAxisAlignment::stretch})});
}

}  // namespace app
