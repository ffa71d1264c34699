// What the three legal pages share: their frame, the section card, the paragraph style and the
// values put into their texts (the owner firm and the support mail, settings of the build).
#pragma once

#include <string>

#include "lib/l10n/app_localizations.h"
#include "toolkit/rendering/text.h"
#include "toolkit/widgets/framework.h"

namespace app {

// {company} and {email} of the legal texts. An empty setting never leaves a placeholder: the
// firm falls back to the product's name, the mail to the support chat's address, else the
// website's, else the product's name.
TrParams legalTextParams(const AppLocalizations& strings, const std::string& company, const std::string& email,
                         const std::string& supportChatUrl, const std::string& websiteUrl);
// The same from the build settings.
TrParams legalTextParams(const AppLocalizations& strings);

// The page background, a transparent title bar and one scrolling column with 24 on every side.
toolkit::WidgetRef legalPage(toolkit::BuildContext& context, const std::string& title, toolkit::Widgets content);
// A flat card with a faint border: the title in bold, 12 below it, then `body`.
toolkit::WidgetRef legalSectionCard(toolkit::BuildContext& context, const std::string& title, toolkit::Widgets body,
                                    toolkit::Key key = {});
// The medium body style with line height 1.5 in the on-surface colour.
toolkit::TextStyle legalBodyStyle(toolkit::BuildContext& context);
// The date line above the sections (last updated, effective date).
toolkit::WidgetRef legalDateLine(toolkit::BuildContext& context, const std::string& text);

}  // namespace app
