// Per-site routing: loading, the values field, what is sent and when.
#include <gtest/gtest.h>

#include "lib/ui/screens/windows_site_routing_screen.h"
#include "tests/lib/settings/settings_harness.h"

namespace app::testing {
namespace {

using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;
using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::descendant;
using toolkit::find::text;

// Builds one rule in the shape setSiteRouting carries, so a sent entry can be compared whole. The
// values arrive as a copy, which is why their strings may be moved into the list.
EncodableValue rule(const std::string& type, std::vector<std::string> values, const std::string& mode) {
  EncodableList list;
  for (std::string& value : values) list.emplace_back(std::move(value));
  return EncodableMap{{"type", type}, {"values", list}, {"mode", mode}};
}

// Starts with two stored rules: index 0 holds two suffixes sent direct, index 1 one blocked
// keyword. The page reads them when it opens, so a test may still change the rules or the answer
// between SetUp and openRouting().
class SiteRouting : public SettingsHarness {
 protected:
  void SetUp() override {
    world.settings.settings.siteRouting = {{"domain_suffix", {"example.com", "example.org"}, "direct"},
                                           {"domain_keyword", {"ads"}, "block"}};
    start();
    tester().setSurfaceSize({480, 1400});  // every rule in view
    settle();
  }
  void openRouting() { open("settings-open-site-routing"); }
  SiteRoutingScreenState& screen() { return tester().state<SiteRoutingScreenState>(byKey(Key("site-routing-screen"))); }
  // The keys of the controls repeat in every rule, so the search is narrowed to the rule's own
  // subtree. The rule's key is looked up by its present index on each call: after a deletion, 0
  // means the rule that moved up.
  toolkit::Finder in(size_t rule, const std::string& key) {
    return descendant(byKey(screen().ruleKey(rule)), byKey(Key(key)));
  }
  // The zero-time pump after the first tap lets the menu appear before its label is looked up. The
  // same label may also stand in a closed dropdown, hence last(). No time passes here, so a test's
  // later pump() measures the whole wait before the save.
  void choose(size_t rule, const std::string& dropdown, const std::string& label) {
    tester().tap(in(rule, dropdown));
    pump(0);
    tester().tap(text(label).last());
    pump(0);
    pump(0);
  }
  // Replaces the whole text of the field and lets no time pass, so the wait before the save is
  // counted from here.
  void type(size_t rule, const std::string& values) {
    tester().enterText(in(rule, "site-rule-values"), values);
    pump(0);
  }
  int sets() const { return calls("setSiteRouting"); }
  // Call it only after sets() has shown that a call was made. std::get and at() throw if the
  // arguments are no map or lack "entries", which ends the test.
  EncodableValue lastEntries() const {
    return std::get<EncodableMap>(lastArguments("setSiteRouting")).at(EncodableValue("entries"));
  }
};

TEST_F(SiteRouting, LoadsTheRulesWithTheirValuesOneALine) {
  openRouting();
  ASSERT_EQ(screen().entries().size(), 2u);
  EXPECT_EQ(fieldText(in(0, "site-rule-values")), "example.com\nexample.org");
  EXPECT_TRUE(tester().any(descendant(byKey(screen().ruleKey(0)), text("By suffix (*.example.com)"))));
  EXPECT_TRUE(tester().any(descendant(byKey(screen().ruleKey(0)), text("Direct"))));
  EXPECT_TRUE(tester().any(descendant(byKey(screen().ruleKey(1)), text("By keyword"))));
  EXPECT_TRUE(tester().any(descendant(byKey(screen().ruleKey(1)), text("Block"))));
  EXPECT_TRUE(tester().any(text("Works only when the tunnel client is set to sing-box.")));
  EXPECT_TRUE(tester().any(text("Add rule")));
}

// The field's label stands above its box: the delete button meets the box, not the pair.
TEST_F(SiteRouting, TheDeleteButtonStandsLevelWithItsFieldsBox) {
  openRouting();
  const toolkit::Rect button = tester().rectOf(in(0, "site-rule-delete"));
  // The text shown in the type dropdown sits in the middle of its box, so its centre stands for
  // the box's centre. Measuring the labelled field as a whole would put the centre higher.
  const toolkit::Rect shown = tester().rectOf(descendant(byKey(screen().ruleKey(0)), text("By suffix (*.example.com)")));
  EXPECT_NEAR(button.center().dy, shown.center().dy, 3);
}

TEST_F(SiteRouting, StoredRulesAreReadNormalised) {
  // This answer replaces the rules of SetUp. Upper case is lowered, an unknown type such as
  // "geoip" becomes "domain", a lone "value" is taken as a list of one, and a missing mode becomes
  // "proxy". Values are trimmed and blank ones dropped; the fourth rule has none left, so three of
  // four remain.
  plugin().answer("getSiteRouting",
                  EncodableMap{{"entries", EncodableList{
                                               rule("DOMAIN_SUFFIX", {"  example.com  ", ""}, "Direct"),
                                               rule("geoip", {"a.test"}, "block"),
                                               EncodableMap{{"type", "domain_keyword"}, {"value", " tracker "}},
                                               rule("domain_regex", {" ", ""}, "block"),
                                           }}});
  openRouting();
  // SiteRouteEntry takes type, mode, values, while the stored rules in SetUp are written type,
  // values, mode.
  const std::vector<SiteRouteEntry> expected = {
      {"domain_suffix", "direct", {"example.com"}}, {"domain", "block", {"a.test"}}, {"domain_keyword", "proxy", {"tracker"}}};
  EXPECT_EQ(screen().entries(), expected);
}

TEST_F(SiteRouting, WithoutRulesItSaysSo) {
  world.settings.settings.siteRouting.clear();
  openRouting();
  EXPECT_TRUE(tester().any(text("Site routing rules are not configured yet.")));
}

TEST_F(SiteRouting, ALoadFailureOffersARefresh) {
  // Entries of the wrong kind count as a failed load, which must look different from an empty list
  // of rules.
  plugin().answer("getSiteRouting", EncodableMap{{"entries", "not a list"}});
  openRouting();
  EXPECT_TRUE(tester().any(text("Failed to load site routing rules")));
  EXPECT_FALSE(tester().any(byKey(Key("site-routing-add")))) << "a rule added now would replace the stored ones";
  // Puts the ordinary handlers back over the faulty answer, so the refresh finds the two rules of
  // SetUp.
  world.settings.install(world.plugin);
  tap("routing-refresh");
  EXPECT_EQ(screen().entries().size(), 2u);
}

TEST_F(SiteRouting, ValuesSplitAtCommasAndLineBreaksOnly) {
  openRouting();
  // The blank after the comma is trimmed away, so this gives three values: ads, tracker and
  // metrics.
  type(1, "ads, tracker\nmetrics");
  pump(2000);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(std::get<EncodableList>(lastEntries())[1], rule("domain_keyword", {"ads", "tracker", "metrics"}, "block"));
  // A blank inside a value does not split it: this is one value with a space, and it differs from
  // the saved three, so a second save follows.
  type(1, "ads tracker");
  pump(2000);
  ASSERT_EQ(sets(), 2);
  EXPECT_EQ(std::get<EncodableList>(lastEntries())[1], rule("domain_keyword", {"ads tracker"}, "block"));
  EXPECT_EQ(message(), "Settings saved");
}

TEST_F(SiteRouting, ExtraSeparatorsThatKeepTheValuesSendNothing) {
  openRouting();
  // The parts left empty by the doubled line break and the trailing comma are dropped. What
  // remains equals the stored pair, so nothing is due even after 3000 ms, well past the 2000 ms
  // that typing waits.
  type(0, "example.com,\n\nexample.org,");
  pump(3000);
  EXPECT_EQ(sets(), 0);
}

TEST_F(SiteRouting, AFieldOfOnlySeparatorsLeavesTheRuleOutButOnScreen) {
  openRouting();
  type(0, " , ,\n");
  pump(2000);
  ASSERT_EQ(sets(), 1);
  // Only the keyword rule is sent, since the suffix rule has no values left. The screen still
  // holds both, so the indexes on screen and in the sent list no longer match.
  EXPECT_EQ(lastEntries(), EncodableValue(EncodableList{rule("domain_keyword", {"ads"}, "block")}));
  EXPECT_EQ(screen().entries().size(), 2u);
}

TEST_F(SiteRouting, ANewRuleIsSentOnceItHoldsAValue) {
  openRouting();
  // The new rule goes to the end, at index 2, and has no values yet. The list to send is therefore
  // the same as the stored one.
  tap("site-routing-add");
  pump(3000);
  EXPECT_EQ(sets(), 0);
  choose(2, "site-rule-type", "By regular expression");
  pump(300);
  EXPECT_EQ(sets(), 0) << "still without values";
  // The typed text is ^cdn\d+\. once the C++ escapes are resolved. The rule is then sent with
  // "proxy", the mode a new rule has when none was chosen.
  type(2, "^cdn\\d+\\.");
  pump(2000);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(std::get<EncodableList>(lastEntries())[2], rule("domain_regex", {"^cdn\\d+\\."}, "proxy"));
  ASSERT_EQ(world.settings.settings.siteRouting.size(), 3u);
  EXPECT_EQ(world.settings.settings.siteRouting[2].type, "domain_regex");
}

TEST_F(SiteRouting, ChoicesWaitTheShortTime) {
  openRouting();
  choose(0, "site-rule-mode", "Proxy");
  // 299 ms and then 1 ms pin the wait after a choice to exactly 300 ms, against 2000 ms after
  // typing.
  pump(299);
  EXPECT_EQ(sets(), 0);
  pump(1);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(std::get<EncodableList>(lastEntries())[0], rule("domain_suffix", {"example.com", "example.org"}, "proxy"));
}

TEST_F(SiteRouting, DeletingEveryRuleSendsAnEmptyList) {
  openRouting();
  tester().tap(in(0, "site-rule-delete"));
  pump(0);
  // Index 0 again, because the remaining rule has moved up. The pump(0) before lets the page
  // rebuild first. Both deletions fall within one 300 ms wait and so go out as one call.
  tester().tap(in(0, "site-rule-delete"));
  pump(300);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(lastEntries(), EncodableValue(EncodableList{}));
  EXPECT_TRUE(world.settings.settings.siteRouting.empty());
}

TEST_F(SiteRouting, LeavingSoonAfterTypingSendsAtOnce) {
  openRouting();
  type(1, "ads\nanalytics");
  // Only 500 of the 2000 ms have passed, so the save seen below comes from leaving the page and
  // not from the timer.
  pump(500);
  back();
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(std::get<EncodableList>(lastEntries())[1], rule("domain_keyword", {"ads", "analytics"}, "block"));
  EXPECT_EQ(message(), "Settings saved");
  open("settings-open-site-routing");
  EXPECT_EQ(fieldText(in(1, "site-rule-values")), "ads\nanalytics");
}

TEST_F(SiteRouting, AFailedSaveIsShownAndTheNextChangeSendsAgain) {
  openRouting();
  plugin().fail("setSiteRouting", "SITE_ROUTING_ERROR", "setSiteRouting failed: locked");
  choose(0, "site-rule-mode", "Block");
  pump(300);
  EXPECT_EQ(message(), "The change could not be saved. Nothing was changed.");
  world.settings.install(world.plugin);
  choose(1, "site-rule-mode", "Direct");
  pump(300);
  // The failed call counts too: one refused and one stored make two.
  EXPECT_EQ(sets(), 2);
  EXPECT_EQ(world.settings.settings.siteRouting[0].mode, "block") << "the failed change went with the next one";
  EXPECT_EQ(world.settings.settings.siteRouting[1].mode, "direct");
}

}  // namespace
}  // namespace app::testing
