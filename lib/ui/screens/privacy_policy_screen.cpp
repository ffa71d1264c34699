/*
 * Lays out the policy as a date line followed by numbered section cards, with all wording looked
 * up in the translations and the framing left to the shared legal page helpers.
 */
#include "lib/ui/screens/privacy_policy_screen.h"

#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/legal_page.h"
#include "toolkit/widgets/basic.h"

namespace app {

using namespace toolkit;

WidgetRef PrivacyPolicyScreen::build(BuildContext& context) const {
  const AppLocalizations& l = AppLocalizations::of(context);
  Widgets content{legalDateLine(context, l.tr("privacyPolicy.effectiveDate")), SizedBox::height(20)};
  // The bound has to match the numbered translation keys: n = 2 reads privacyPolicy.section2.title
  // and privacyPolicy.section2.content.
  for (int n = 1; n <= 5; ++n) {
    const std::string section = "privacyPolicy.section" + std::to_string(n);
    content.push_back(legalSectionCard(context, l.tr(section + ".title"),
                                       {legalText(context, l.tr(section + ".content"))}, Key(section)));
  }
  return legalPage(context, l.tr("privacyPolicy.title"), content);
}

}  // namespace app
