// The about page (version, links, legal entries) and the three legal pages in both languages.
#include <gtest/gtest.h>

#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/providers/locale_provider.h"
#include "lib/ui/screens/about_screen.h"
#include "lib/ui/screens/legal_page.h"
#include "lib/ui/screens/privacy_policy_screen.h"
#include "lib/ui/screens/refund_policy_screen.h"
#include "lib/ui/screens/user_agreement_screen.h"
#include "tests/lib/screens/screen_harness.h"

namespace app::testing {
namespace {

using namespace toolkit;
using find::byKey;
using find::descendant;
using find::text;
using find::textContaining;

const LegalNames kNames{"Quorvel Networks LLC", "support@quorvel.test"};

// The version read hangs on a Completer, so a test decides when it succeeds, fails or stays
// pending. A test calls start before it uses tester() or openAbout, because app is null until
// then.
class AboutAndLegalTest : public ::testing::Test {
 protected:
  // The reader captures this fixture, which is why TearDown resets it before the fixture is gone.
  void SetUp() override { resetAppVersionText([this] { return readVersion(); }); }
  void TearDown() override {
    // A version read the test left waiting ends before the screens go.
    if (!version.isCompleted()) version.complete("");
    // Lets the screens handle the completed version while they still exist. A test that never
    // called start has no app to settle.
    if (app) app->settle();
    app.reset();
    resetAppVersionText();
  }
  void start(AppEnvironment environment) {
    app = std::make_unique<ScreenApp>(world, std::move(environment));
    // The tests look up and tap entries without scrolling, and the tall surface gives the pages
    // room for that.
    app->tester.setSurfaceSize({480, 3000});
  }
  void start() { start(world.environment()); }
  // Counts the calls and hands out the same future each time, so a test can tell a second read
  // from a reused result.
  Future<std::string> readVersion() {
    ++versionReads;
    return version.future();
  }
  void openAbout(AboutLinks links = {"https://t.me/quorvel_support", "https://quorvel.test"}) {
    app->push([links] { return AboutScreen(links); });
  }
  WidgetTester& tester() { return app->tester; }
  std::string versionLine() { return tester().textOf(byKey(Key("about-version"))); }

  // Declared before app, so the app built on it is destroyed first.
  fixtures::FixtureWorld world;
  std::unique_ptr<ScreenApp> app;
  Completer<std::string> version;
  int versionReads = 0;
};

// The page is opened twice. The second opening must show the version at once from the first read,
// which the count of 1 confirms. The blank and line break around " 2.4.1\n" are gone from the
// shown line.
TEST_F(AboutAndLegalTest, TheVersionIsReadOnceAndShownTrimmed) {
  start();
  openAbout();
  EXPECT_EQ(versionLine(), "Version unknown") << "while it is being read";
  version.complete(" 2.4.1\n");
  app->settle();
  EXPECT_EQ(versionLine(), "Version 2.4.1");
  ASSERT_TRUE(tester().back());
  app->settle();
  openAbout();
  EXPECT_EQ(versionLine(), "Version 2.4.1");
  EXPECT_EQ(versionReads, 1);
}

// Two ways of having no version: a read that ends in an error, and one that succeeds with nothing
// but blanks. Both leave the text shown during the read.
TEST_F(AboutAndLegalTest, AnUnreadableVersionShowsUnknown) {
  start();
  openAbout();
  version.completeError(std::make_exception_ptr(std::runtime_error("no package information")));
  app->settle();
  EXPECT_EQ(versionLine(), "Version unknown");
  // Puts in a new reader, so the next opening gets the blank text instead of the failed read.
  resetAppVersionText([] { return Future<std::string>::value("   "); });
  ASSERT_TRUE(tester().back());
  app->settle();
  openAbout();
  EXPECT_EQ(versionLine(), "Version unknown");
}

// The refused address may be shown on the page, but tapping it must not reach the launcher. Only
// the support link is in the launched list.
TEST_F(AboutAndLegalTest, OnlyWebAddressesAreOpened) {
  start();
  openAbout({"https://t.me/quorvel_support", "javascript:alert(1)"});
  EXPECT_TRUE(tester().any(text("javascript:alert(1)"))) << "the website entry shows its address";
  tester().tap(byKey(Key("about-support")));
  app->settle();
  tester().tap(byKey(Key("about-website")));
  app->settle();
  EXPECT_EQ(world.urls->launched(), std::vector<std::string>{"https://t.me/quorvel_support"});
  EXPECT_TRUE(app->logged("Link not opened: not an absolute http or https address"));
  // The log says that a link was refused without repeating the address itself.
  for (const std::string& line : app->logLines()) EXPECT_EQ(line.find("javascript"), std::string::npos) << line;
}

// Reports failure through a false result rather than an error, so the page has to turn that into
// the failure the test looks for.
class RefusingLauncher : public platform::UrlLauncher {
 public:
  Future<bool> launch(std::string) override { return Future<bool>::value(false); }
};

TEST_F(AboutAndLegalTest, ALauncherThatFailsLeavesThePageAsItWas) {
  AppEnvironment environment = world.environment();
  // Replaced before start, since the environment is moved into the app there.
  environment.services.urlLauncher = std::make_shared<RefusingLauncher>();
  start(std::move(environment));
  app->expectErrors = true;  // the failure reaches the guarded scope, which logs it
  openAbout();
  tester().tap(byKey(Key("about-support")));
  app->settle();
  EXPECT_TRUE(tester().any(find::byType<AboutScreen>()));
  bool logged = false;
  for (const std::string& line : app->logLines()) {
    logged |= line.find("] Zone error: Could not launch a page of https://t.me") != std::string::npos;
    EXPECT_EQ(line.find("quorvel_support"), std::string::npos) << "only the site is named: " << line;
  }
  EXPECT_TRUE(logged);
}

TEST_F(AboutAndLegalTest, TheLegalEntriesOpenTheirPages) {
  start();
  openAbout();
  const struct {
    const char* entry;
    const char* title;
  } cases[] = {{"about-user-agreement", "User Agreement (Public Offer)"},
               {"about-privacy-policy", "Privacy Policy"},
               {"about-refund-policy", "Refund Policy"}};
  // Both dates are expected on the about page itself, before a legal page is opened.
  EXPECT_TRUE(tester().any(text("Last updated: October 21, 2025")));
  EXPECT_TRUE(tester().any(text("Effective date: October 21, 2025")));
  for (const auto& c : cases) {
    tester().tap(byKey(Key(c.entry)));
    app->settle();
    EXPECT_TRUE(tester().any(text(c.title))) << c.entry;
    ASSERT_TRUE(tester().back());
    app->settle();
  }
}

// The page is pushed once, before the loop, so the second pass also checks that a page already
// open changes its texts when the language does.
TEST_F(AboutAndLegalTest, TheAgreementFollowsTheLanguageWithItsListInSectionFourOnly) {
  start();
  app->push([] { return UserAgreementScreen(); });
  for (const char* language : {"en", "ru"}) {
    SCOPED_TRACE(language);
    if (std::string(language) == "ru") {
      unawaited(app->read<LocaleProvider>().setLocale({"ru", ""}));
      app->settle();
      EXPECT_TRUE(tester().any(text("Пользовательское соглашение (публичная оферта)")));
    } else {
      EXPECT_TRUE(tester().any(text("User Agreement (Public Offer)")));
    }
    for (const AgreementSection& section : agreementSections()) {
      const Finder card = byKey(Key(section.titleKey));
      ASSERT_TRUE(tester().any(card)) << section.titleKey;
      int bullets = 0;
      // Looks for the four list keys inside each section's card, not on the whole page. A point
      // drawn in the wrong section therefore fails twice: section four has fewer than 4, and the
      // other card has more than 0.
      for (int i = 1; i <= 4; ++i) bullets += tester().count(descendant(card, byKey(Key("userAgreement.section4.prohibited" + std::to_string(i)))));
      EXPECT_EQ(bullets, section.titleKey == "userAgreement.section4.title" ? 4 : 0) << section.titleKey;
    }
    // Neither an unfilled placeholder nor a raw text key may reach the screen, even though this
    // page is opened without names.
    EXPECT_FALSE(tester().any(textContaining("{company}")));
    EXPECT_FALSE(tester().any(textContaining("userAgreement.")));
  }
}

// The parts of a legal text as the pages show them: its paragraphs, and the points of its lists
// without their typed dots.
std::vector<std::string> partsOf(const std::string& content) {
  std::vector<std::string> parts;
  std::string paragraph;
  std::size_t start = 0;
  for (;;) {
    // The last line has no line break, so find returns npos and min turns that into the end of the
    // text, which also ends the loop. Empty content gives no parts.
    const std::size_t end = std::min(content.find('\n', start), content.size());
    const std::string line = content.substr(start, end - start);
    if (line.rfind("\u2022 ", 0) == 0 || line.empty()) {
      if (!paragraph.empty()) parts.push_back(paragraph);
      paragraph.clear();
      // The dot takes several bytes in UTF-8, so the length to cut comes from the marker string
      // itself.
      if (!line.empty()) parts.push_back(line.substr(std::string("\u2022 ").size()));
    } else {
      paragraph += (paragraph.empty() ? "" : "\n") + line;
    }
    if (end >= content.size()) break;
    start = end + 1;
  }
  if (!paragraph.empty()) parts.push_back(paragraph);
  return parts;
}

TEST_F(AboutAndLegalTest, EveryLegalPageDrawsItsListsWithOneBulletStyle) {
  start();
  const struct {
    const char* name;
    // Wrapping each screen in a WidgetRef lets three different screen types share one table.
    std::function<WidgetRef()> page;
    int bullets;
  } pages[] = {
      {"privacy policy", [] { return WidgetRef(PrivacyPolicyScreen()); }, 6},
      {"refund policy", [] { return WidgetRef(RefundPolicyScreen(kNames)); }, 6},
      {"user agreement", [] { return WidgetRef(UserAgreementScreen(kNames)); }, 4},
  };
  for (const char* language : {"en", "ru"}) {
    unawaited(app->read<LocaleProvider>().setLocale({language, ""}));
    app->settle();
    for (const auto& page : pages) {
      SCOPED_TRACE(std::string(page.name) + ", " + language);
      app->push(page.page);
      // The dot must come from the LegalBullet widget. One left in the text would be found here,
      // even if the number of bullets below were right.
      EXPECT_FALSE(tester().any(textContaining("\u2022"))) << "a typed dot, its wrapped lines running under it";
      EXPECT_EQ(tester().count(find::byType<LegalBullet>()), page.bullets);
      ASSERT_TRUE(tester().back());
      app->settle();
    }
  }
}

TEST_F(AboutAndLegalTest, PolicyTextsKeepTheirLineBreaksAndFillTheirPlaceholders) {
  start();
  for (const char* language : {"en", "ru"}) {
    SCOPED_TRACE(language);
    unawaited(app->read<LocaleProvider>().setLocale({language, ""}));
    app->settle();
    app->push([] { return PrivacyPolicyScreen(); });
    // Fetched after the language change, so the expected texts are in the language the pages now
    // use.
    const AppLocalizations& strings = AppLocalizations::of(app->anyPage());
    const std::string content = strings.tr("privacyPolicy.section1.content");
    // The texts need a blank line before their list. The split below relies on such breaks, so the
    // test stops here if they are missing.
    ASSERT_NE(content.find("\n\n\xE2\x80\xA2 "), std::string::npos);
    const std::vector<std::string> parts = partsOf(content);
    ASSERT_EQ(parts.size(), 6u) << "a paragraph, four points, a paragraph";
    for (const std::string& part : parts) EXPECT_TRUE(tester().any(text(part))) << part;
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(tester().any(byKey(Key("privacyPolicy.section" + std::to_string(n)))));
    ASSERT_TRUE(tester().back());
    app->settle();

    app->push([] { return RefundPolicyScreen(kNames); });
    EXPECT_FALSE(tester().any(textContaining("{email}")));
    const std::string mail = kNames.email;
    EXPECT_TRUE(tester().any(textContaining(mail)));
    // The expected line is built by filling the same placeholder with the same mail, which checks
    // the whole contact text and not only that the mail occurs.
    EXPECT_EQ(tester().textOf(byKey(Key("refund-contact-email"))), strings.tr("refundPolicy.contacts.email", {{"email", mail}}));
    ASSERT_TRUE(tester().back());
    app->settle();
  }
}

// Empty names remove whole paragraphs instead of leaving gaps in sentences. The paragraph naming
// the owner goes while the next one stays, and the refund section changes to a text written
// without a mail.
TEST_F(AboutAndLegalTest, WhatTheBuildDoesNotNameIsLeftOutOfTheLegalTexts) {
  start();
  for (const char* language : {"en", "ru"}) {
    SCOPED_TRACE(language);
    unawaited(app->read<LocaleProvider>().setLocale({language, ""}));
    app->settle();
    const AppLocalizations& strings = AppLocalizations::of(app->anyPage());
    app->push([] { return UserAgreementScreen(LegalNames{}); });
    EXPECT_FALSE(tester().any(byKey(Key("userAgreement.section1.p3")))) << "no owner is named";
    EXPECT_TRUE(tester().any(byKey(Key("userAgreement.section1.p4"))));
    EXPECT_FALSE(tester().any(textContaining(strings.tr("app.title") + " (")));
    ASSERT_TRUE(tester().back());
    app->settle();

    app->push([] { return RefundPolicyScreen(LegalNames{}); });
    EXPECT_FALSE(tester().any(byKey(Key("refund-contact-email")))) << "no contact card without a mail";
    EXPECT_FALSE(tester().any(byKey(Key("refundPolicy.section2.content"))));
    EXPECT_TRUE(tester().any(byKey(Key("refundPolicy.section2.contentWithoutEmail"))));
    for (const std::string& part : partsOf(strings.tr("refundPolicy.section2.contentWithoutEmail"))) {
      EXPECT_TRUE(tester().any(text(part))) << part;
    }
    EXPECT_FALSE(tester().any(textContaining("{email}")));
    ASSERT_TRUE(tester().back());
    app->settle();

    // The counterpart with names given: the paragraph missing above must now appear, filled in.
    app->push([] { return UserAgreementScreen(kNames); });
    EXPECT_TRUE(tester().any(text(strings.tr("userAgreement.section1.p3", kNames.params()))));
    EXPECT_TRUE(tester().any(textContaining(kNames.company)));
    ASSERT_TRUE(tester().back());
    app->settle();
  }
}

// Each link is judged on its own, so one empty address hides only its own entry, and the legal
// entries stay in each case.
TEST_F(AboutAndLegalTest, AnAddressTheBuildDoesNotSetIsNotOffered) {
  start();
  const struct {
    AboutLinks links;
    bool support;
    bool website;
  } cases[] = {{{"", ""}, false, false}, {{"https://t.me/quorvel_support", ""}, true, false}, {{"", "https://quorvel.test"}, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.links.supportChat + " " + c.links.website);
    openAbout(c.links);
    EXPECT_EQ(tester().any(byKey(Key("about-support"))), c.support);
    EXPECT_EQ(tester().any(byKey(Key("about-website"))), c.website);
    EXPECT_TRUE(tester().any(byKey(Key("about-user-agreement"))));
    ASSERT_TRUE(tester().back());
    app->settle();
  }
}

// A text that is missing comes back as its own key, which is what the comparison at the end
// detects. Agreement keys are collected from the sections themselves, so new ones are covered
// without a change here. The two policies use fixed section counts, which have to grow with their
// pages.
TEST(LegalTexts, EveryKeyOfThePagesHasBothLanguages) {
  std::vector<std::string> keys;
  for (const AgreementSection& section : agreementSections()) {
    keys.push_back(section.titleKey);
    keys.insert(keys.end(), section.paragraphKeys.begin(), section.paragraphKeys.end());
    // An empty key means the section has no list title, so there is nothing to look up.
    if (!section.bulletTitleKey.empty()) keys.push_back(section.bulletTitleKey);
    keys.insert(keys.end(), section.bulletKeys.begin(), section.bulletKeys.end());
    keys.insert(keys.end(), section.trailingParagraphKeys.begin(), section.trailingParagraphKeys.end());
  }
  for (int n = 1; n <= 5; ++n) {
    keys.push_back("privacyPolicy.section" + std::to_string(n) + ".title");
    keys.push_back("privacyPolicy.section" + std::to_string(n) + ".content");
  }
  for (int n = 1; n <= 3; ++n) {
    keys.push_back("refundPolicy.section" + std::to_string(n) + ".title");
    keys.push_back("refundPolicy.section" + std::to_string(n) + ".content");
  }
  for (const char* language : {"en", "ru"}) {
    const AppLocalizations strings(toolkit::Locale{language, ""});
    for (const std::string& key : keys) EXPECT_NE(strings.tr(key), key) << language << " " << key;
  }
}

}  // namespace
}  // namespace app::testing
