/*
 * Builds the agreement page from a fixed table of string keys. The table gives the order and shape
 * of the sections; each becomes a card whose texts are looked up in the current language and
 * filled with the owner's names at build time. A change of wording therefore belongs in the string
 * table, and a change of structure in the section table here.
 */
#include "lib/ui/screens/user_agreement_screen.h"

#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/legal_page.h"
#include "toolkit/widgets/basic.h"

namespace app {
namespace {

using namespace toolkit;

// Paragraphs p1 to pN of section `n`.
std::vector<std::string> paragraphs(int n, int count) {
  std::vector<std::string> keys;
  // Numbering starts at 1: paragraphs(3, 2) would give "userAgreement.section3.p1" and
  // "userAgreement.section3.p2". A count of 0 gives an empty list.
  for (int p = 1; p <= count; ++p) keys.push_back("userAgreement.section" + std::to_string(n) + ".p" + std::to_string(p));
  return keys;
}

std::string title(int n) { return "userAgreement.section" + std::to_string(n) + ".title"; }

// A paragraph that names what the build does not set (the owner firm) is left out.
Widgets buildParagraphs(BuildContext& context, const std::vector<std::string>& keys, const LegalNames& names) {
  const AppLocalizations& l = AppLocalizations::of(context);
  Widgets out;
  for (const std::string& key : keys) {
    if (names.missingIn(l, key)) continue;
    // The gap goes before a paragraph and only after the skip, so one left out leaves no double
    // space: with p2 missing from p1 to p3 the result is p1, one gap, p3.
    if (!out.empty()) out.push_back(SizedBox::height(12));
    out.push_back(Text(l.tr(key, names.params()), {.style = legalBodyStyle(context), .key = Key(key)}));
  }
  return out;
}

// Stacks the paragraphs, then the bullets with their optional title, then the trailing paragraphs.
// Only paragraphs are tested for missing names; titles and bullets are always shown, so text that
// depends on an optional name belongs in a paragraph.
WidgetRef sectionCard(BuildContext& context, const AgreementSection& section, const LegalNames& names) {
  const AppLocalizations& l = AppLocalizations::of(context);
  const TrParams params = names.params();
  Widgets body = buildParagraphs(context, section.paragraphKeys, names);
  if (!section.bulletKeys.empty()) {
    body.push_back(SizedBox::height(12));
    if (!section.bulletTitleKey.empty()) {
      TextStyle bold = legalBodyStyle(context);
      bold.fontWeight = 700;
      body.push_back(Text(l.tr(section.bulletTitleKey, params), {.style = bold}));
    }
    body.push_back(SizedBox::height(8));
    for (const std::string& key : section.bulletKeys) body.push_back(LegalBullet(l.tr(key, params), Key(key)));
  }
  if (!section.trailingParagraphKeys.empty()) {
    body.push_back(SizedBox::height(12));
    for (WidgetRef& paragraph : buildParagraphs(context, section.trailingParagraphKeys, names)) body.push_back(paragraph);
  }
  return legalSectionCard(context, l.tr(section.titleKey, params), body, Key(section.titleKey));
}

}  // namespace

const std::vector<AgreementSection>& agreementSections() {
  // Built on the first call and kept, so the returned reference stays valid for later builds. It
  // holds keys and no translated text, which is why it needs no rebuilding when the language
  // changes.
  static const std::vector<AgreementSection> sections = {
      {title(1), paragraphs(1, 4)},
      {title(2), paragraphs(2, 2)},
      {title(3), paragraphs(3, 5)},
      {title(4), paragraphs(4, 2), "userAgreement.section4.prohibitedTitle",
       {"userAgreement.section4.prohibited1", "userAgreement.section4.prohibited2", "userAgreement.section4.prohibited3",
        "userAgreement.section4.prohibited4"},
       {"userAgreement.section4.p3"}},
      {title(5), paragraphs(5, 4)},
      {title(6), paragraphs(6, 2)},
      {title(7), paragraphs(7, 3)},
  };
  return sections;
}

WidgetRef UserAgreementScreen::build(BuildContext& context) const {
  const AppLocalizations& l = AppLocalizations::of(context);
  Widgets content{legalDateLine(context, l.tr("userAgreement.lastUpdated")), SizedBox::height(20)};
  for (const AgreementSection& section : agreementSections()) content.push_back(sectionCard(context, section, names));
  return legalPage(context, l.tr("userAgreement.title"), content);
}

}  // namespace app
