// What the three legal pages share: their frame, the section card, the paragraph style and the
// names put into their texts (the owner firm and the support mail, settings of the build).
#pragma once

#include <string>
#include <utility>

#include "lib/ui/l10n/app_localizations.h"
#include "toolkit/rendering/text.h"
#include "toolkit/widgets/framework.h"

namespace app {

// The names the legal texts put in: the owner firm ({company}) and the support mail ({email}),
// settings of the build. A text that needs one that is not set is left out.
struct LegalNames {
  std::string company;
  std::string email;
  static LegalNames fromBuild();
  TrParams params() const { return {{"company", company}, {"email", email}}; }
  // Whether the text of `key` names a value that is not set.
  bool missingIn(const AppLocalizations& strings, const std::string& key) const;
};

// The page background, a transparent title bar and one scrolling column with 24 on every side.
toolkit::WidgetRef legalPage(toolkit::BuildContext& context, const std::string& title, toolkit::Widgets content);
// A flat card with a faint border: the title in bold, 12 below it, then `body`.
toolkit::WidgetRef legalSectionCard(toolkit::BuildContext& context, const std::string& title, toolkit::Widgets body,
                                    toolkit::Key key = {});
// The medium body style with line height 1.5 in the on-surface colour.
toolkit::TextStyle legalBodyStyle(toolkit::BuildContext& context);

// One point of a list: a dot in the primary colour, and the text beside it with its wrapped
// lines under its first (a hanging indent).
class LegalBullet : public toolkit::StatelessWidget {
 public:
  LegalBullet(std::string text, toolkit::Key key = {}) : StatelessWidget(std::move(key)), text(std::move(text)) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
  std::string text;
};

// A legal text: its paragraphs (parted by blank lines) in the body style, each line that begins
// with "• " a LegalBullet.
toolkit::WidgetRef legalText(toolkit::BuildContext& context, const std::string& text, toolkit::Key key = {});
// The date line above the sections (last updated, effective date).
toolkit::WidgetRef legalDateLine(toolkit::BuildContext& context, const std::string& text);

}  // namespace app
