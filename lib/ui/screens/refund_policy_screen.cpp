/*
 * Builds the page as a flat list of widgets, introduction first, then the sections, then the
 * contact card, and hands it to legalPage for the frame. The names given to the widget do two
 * jobs: they fill the placeholders of the texts, and they decide through missingIn which texts can
 * be shown at all.
 */
#include "lib/ui/screens/refund_policy_screen.h"

#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/legal_page.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/basic.h"

namespace app {
namespace {

using namespace toolkit;

// The params must hold the mail, since the card puts it into its text unconditionally; build
// checks this before it calls.
WidgetRef contactCard(BuildContext& context, const TrParams& params) {
  const AppLocalizations& l = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  const Color primary = theme.colorScheme.primary;
  TextStyle heading = theme.textTheme.titleMedium;
  heading.fontWeight = 700;
  heading.color = primary;
  return Padding(
      EdgeInsets::only(0, 0, 0, 16),
      Container({.padding = EdgeInsets::all(20),
                 .decoration = BoxDecoration{.color = primary.withOpacity(0.05),
                                             .border = BorderSide{primary.withOpacity(0.1), 1},
                                             .borderRadius = BorderRadius::circular(16)},
                 .child = Column({Row({Icon(Icons::supportAgent, 20.0, primary), SizedBox::width(8),
                                       Expanded(Text(l.tr("refundPolicy.contacts.title"), {.style = heading}))}),
                                  SizedBox::height(12),
                                  Text(l.tr("refundPolicy.contacts.email", params),
                                       {.style = legalBodyStyle(context), .key = Key("refund-contact-email")})},
                                 {.crossAxisAlignment = CrossAxisAlignment::stretch})}));
}

}  // namespace

WidgetRef RefundPolicyScreen::build(BuildContext& context) const {
  const AppLocalizations& l = AppLocalizations::of(context);
  const TrParams params = names.params();
  TextStyle introduction = legalBodyStyle(context);
  introduction.fontWeight = 400;
  Widgets content{Text(l.tr("refundPolicy.introduction"), {.style = introduction}), SizedBox::height(24)};
  for (int n = 1; n <= 3; ++n) {
    const std::string section = "refundPolicy.section" + std::to_string(n);
    // The key is chosen per section: for n = 2 it is "refundPolicy.section2.content", or
    // "refundPolicy.section2.contentWithoutEmail" when the first text needs a name that is not
    // set. A section whose text needs no such name keeps its normal wording. The chosen key also
    // becomes the text widget's Key, so the two wordings can be told apart in the tree.
    std::string text = section + ".content";
    if (names.missingIn(l, text)) text = section + ".contentWithoutEmail";
    content.push_back(legalSectionCard(context, l.tr(section + ".title"),
                                       {legalText(context, l.tr(text, params), Key(text))},
                                       Key(section)));
  }
  // The same test as for the sections, so the card and the wordings that rely on the mail appear
  // or give way by one rule.
  if (!names.missingIn(l, "refundPolicy.contacts.email")) {
    content.push_back(SizedBox::height(16));
    content.push_back(contactCard(context, params));
  }
  return legalPage(context, l.tr("refundPolicy.title"), content);
}

}  // namespace app
