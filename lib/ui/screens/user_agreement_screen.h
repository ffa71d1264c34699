// The user agreement (public offer): seven sections of paragraphs, section 4 with its list of
// prohibited uses and a paragraph after it. Opened from the about page and the profile tab.
#pragma once

#include <string>
#include <vector>

#include "lib/ui/screens/legal_page.h"
#include "toolkit/widgets/framework.h"

namespace app {

// One section of the agreement, as keys of the string table.
struct AgreementSection {
  std::string titleKey;
  std::vector<std::string> paragraphKeys;
  std::string bulletTitleKey;  // empty: none
  std::vector<std::string> bulletKeys;
  std::vector<std::string> trailingParagraphKeys;
};

const std::vector<AgreementSection>& agreementSections();

class UserAgreementScreen : public toolkit::StatelessWidget {
 public:
  explicit UserAgreementScreen(LegalNames names = LegalNames::fromBuild(), toolkit::Key key = {})
      : StatelessWidget(std::move(key)), names(std::move(names)) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
  LegalNames names;
};

}  // namespace app
