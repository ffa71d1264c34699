// Per-application routing and the running-process picker: loading, editing, what is sent and
// when, the file dialog and the picker's list, search and icons.
#include <gtest/gtest.h>

#include "lib/ui/screens/windows_process_picker_dialog.h"
#include "lib/ui/screens/windows_process_routing_screen.h"
#include "plugin/channel_answers.h"
#include "tests/lib/settings/settings_harness.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/progress.h"

namespace app::testing {
namespace {

using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;
using toolkit::Key;
using toolkit::find::byIcon;
using toolkit::find::byKey;
using toolkit::find::byTooltip;
using toolkit::find::byType;
using toolkit::find::descendant;
using toolkit::find::text;

EncodableValue rule(const std::string& type, const std::string& value, const std::string& mode) {
  return EncodableMap{{"type", type}, {"value", value}, {"mode", mode}};
}

class AppRouting : public SettingsHarness {
 protected:
  void SetUp() override {
    world.settings.settings.processRouting = {{"name", "chrome.exe", "proxy"}, {"path", "C:\\Games\\game.exe", "direct"}};
    world.settings.processes = {{"chrome.exe", 4120, fixtures::fixtureIconBase64()},
                                {"explorer.exe", 88, "not an icon"},
                                {"Telegram.exe", 5012, ""}};
    start();
    tester().setSurfaceSize({480, 1400});  // every rule in view
    settle();
  }
  void openRouting() { open("settings-open-app-routing"); }
  WindowsProcessRoutingScreenState& screen() {
    return tester().state<WindowsProcessRoutingScreenState>(byKey(Key("app-routing-screen")));
  }
  toolkit::Finder in(size_t rule, const std::string& key) {
    return descendant(byKey(screen().ruleKey(rule)), byKey(Key(key)));
  }
  // Opens a drop-down of a rule and picks the item showing `label`.
  void choose(size_t rule, const std::string& dropdown, const std::string& label) {
    tester().tap(in(rule, dropdown));
    pump(0);
    tester().tap(text(label).last());
    pump(0);
    pump(0);  // the menu's answer arrives once it has gone
  }
  // Opens the picker of a rule and lets its list arrive.
  void openPickerOf(size_t rule) {
    tester().tap(in(rule, "app-rule-pick"));
    settle();
  }
  void type(size_t rule, const std::string& value) {
    tester().enterText(in(rule, "app-rule-value"), value);
    pump(0);
  }
  int sets() const { return calls("setProcessRouting"); }
  EncodableValue lastEntries() const {
    return std::get<EncodableMap>(lastArguments("setProcessRouting")).at(EncodableValue("entries"));
  }
};

TEST_F(AppRouting, LoadsTheStoredRules) {
  openRouting();
  ASSERT_EQ(screen().entries().size(), 2u);
  EXPECT_EQ(fieldText(in(0, "app-rule-value")), "chrome.exe");
  EXPECT_EQ(fieldText(in(1, "app-rule-value")), "C:\\Games\\game.exe");
  EXPECT_TRUE(tester().any(descendant(byKey(screen().ruleKey(0)), text("Process name (exe)"))));
  EXPECT_TRUE(tester().any(descendant(byKey(screen().ruleKey(1)), text("Executable path"))));
  EXPECT_TRUE(tester().any(descendant(byKey(screen().ruleKey(1)), text("Direct"))));
  EXPECT_TRUE(tester().any(in(0, "app-rule-pick"))) << "by name: pick a process";
  EXPECT_TRUE(tester().any(in(1, "app-rule-browse"))) << "by path: browse";
  EXPECT_TRUE(tester().any(text("Add rule")));
  EXPECT_TRUE(tester().any(
      text("Choose how different Android apps use the VPN: via proxy, directly or blocked entirely. Changes are saved "
           "and applied automatically.")));
}

// The field's label stands above its box: the delete button meets the box, not the pair.
TEST_F(AppRouting, TheDeleteButtonStandsLevelWithItsFieldsBox) {
  openRouting();
  const toolkit::Rect button = tester().rectOf(in(0, "app-rule-delete"));
  const toolkit::Rect shown = tester().rectOf(descendant(byKey(screen().ruleKey(0)), text("Process name (exe)")));
  EXPECT_NEAR(button.center().dy, shown.center().dy, 3);
}

TEST_F(AppRouting, StoredRulesAreReadNormalised) {
  plugin().answer("getProcessRouting",
                  EncodableMap{{"entries", EncodableList{rule("PATH", "C:\\A\\a.exe", "Direct"), rule("Name", "b.exe", "odd"),
                                                         rule("name", "   ", "block"), rule("other", "c.exe", "BLOCK")}}});
  openRouting();
  const std::vector<WindowsRouteEntry> expected = {
      {"path", "C:\\A\\a.exe", "direct"}, {"name", "b.exe", "proxy"}, {"name", "c.exe", "block"}};
  EXPECT_EQ(screen().entries(), expected);
  EXPECT_TRUE(tester().any(text("Block")));
}

TEST_F(AppRouting, WithoutRulesItSaysSo) {
  world.settings.settings.processRouting.clear();
  openRouting();
  EXPECT_TRUE(tester().any(text("No installed apps found.")));
}

TEST_F(AppRouting, ALoadFailureOffersARefresh) {
  plugin().fail("getProcessRouting", "PROCESS_ROUTING_ERROR", "getProcessRouting failed: locked");
  openRouting();
  EXPECT_TRUE(tester().any(text("Failed to load app list")));
  EXPECT_TRUE(tester().any(text("The settings could not be read.")));
  EXPECT_FALSE(tester().any(byKey(Key("app-routing-add")))) << "a rule added now would replace the stored ones";
  world.settings.install(world.plugin);
  tap("routing-refresh");
  EXPECT_EQ(screen().entries().size(), 2u);
  EXPECT_EQ(sets(), 0) << "nothing is saved from a failed load";
}

TEST_F(AppRouting, ANewRuleIsSentOnlyOnceItHasAValue) {
  openRouting();
  tap("app-routing-add");
  ASSERT_EQ(screen().entries().size(), 3u);
  pump(3000);
  EXPECT_EQ(sets(), 0) << "an empty rule is not part of the list";
  type(2, "  steam.exe ");
  pump(1000);
  type(2, "  steam.exe  ");
  pump(1999);
  EXPECT_EQ(sets(), 0);
  pump(1);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(lastEntries(), EncodableValue(EncodableList{rule("name", "chrome.exe", "proxy"),
                                                        rule("path", "C:\\Games\\game.exe", "direct"),
                                                        rule("name", "steam.exe", "proxy")}));
  EXPECT_EQ(message(), "Settings saved");
  ASSERT_EQ(world.settings.settings.processRouting.size(), 3u);
  EXPECT_EQ(world.settings.settings.processRouting[2].value, "steam.exe");
}

TEST_F(AppRouting, AValueOfBlanksIsLeftOutAndAChangeUndoneSendsNothing) {
  openRouting();
  type(0, "firefox.exe");
  pump(500);
  type(0, "chrome.exe");
  pump(3000);
  EXPECT_EQ(sets(), 0) << "changed back before the wait ended";
  type(0, "   ");
  pump(2000);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(lastEntries(), EncodableValue(EncodableList{rule("path", "C:\\Games\\game.exe", "direct")}));
  EXPECT_EQ(screen().entries().size(), 2u) << "the rule stays on screen";
}

TEST_F(AppRouting, ChangingTheTypeKeepsTheValueAndSwapsTheButton) {
  openRouting();
  choose(0, "app-rule-type", "Executable path");
  EXPECT_EQ(screen().entries()[0].type, "path");
  EXPECT_EQ(fieldText(in(0, "app-rule-value")), "chrome.exe");
  EXPECT_TRUE(tester().any(in(0, "app-rule-browse")));
  EXPECT_FALSE(tester().any(in(0, "app-rule-pick")));
  EXPECT_TRUE(tester().any(descendant(byKey(screen().ruleKey(0)), byTooltip("Browse…"))));
  pump(299);
  EXPECT_EQ(sets(), 0);
  pump(1);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(std::get<EncodableList>(lastEntries())[0], rule("path", "chrome.exe", "proxy"));
}

TEST_F(AppRouting, AModeChoiceRightAfterTypingSendsBothAfter300ms) {
  openRouting();
  type(1, "C:\\Games\\other.exe");
  pump(500);
  choose(1, "app-rule-mode", "Block");
  pump(300);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(std::get<EncodableList>(lastEntries())[1], rule("path", "C:\\Games\\other.exe", "block"));
}

TEST_F(AppRouting, DeletingEveryRuleSendsAnEmptyList) {
  openRouting();
  tester().tap(in(1, "app-rule-delete"));
  pump(0);
  tester().tap(in(0, "app-rule-delete"));
  pump(300);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(lastEntries(), EncodableValue(EncodableList{}));
  EXPECT_TRUE(world.settings.settings.processRouting.empty());
  EXPECT_TRUE(tester().any(text("No installed apps found.")));
}

TEST_F(AppRouting, AnEmptyRuleAddedAndDeletedSendsNothing) {
  openRouting();
  tap("app-routing-add");
  tester().tap(in(2, "app-rule-delete"));
  pump(1000);
  EXPECT_EQ(sets(), 0);
}

TEST_F(AppRouting, BrowsingFillsThePathAndACancelChangesNothing) {
  openRouting();
  tester().tap(in(1, "app-rule-browse"));
  pump(1000);
  EXPECT_EQ(calls("pickExePath"), 1);
  EXPECT_EQ(sets(), 0) << "cancelled";
  world.settings.pickedPath = "D:\\Tools\\tool.exe";
  tester().tap(in(1, "app-rule-browse"));
  pump(0);
  EXPECT_EQ(fieldText(in(1, "app-rule-value")), "D:\\Tools\\tool.exe");
  pump(300);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(std::get<EncodableList>(lastEntries())[1], rule("path", "D:\\Tools\\tool.exe", "direct"));
}

TEST_F(AppRouting, AFailingFileDialogIsQueuedBehindTheMessageShowing) {
  openRouting();
  messenger().showSnackBar({.content = toolkit::Text("Earlier")});
  plugin().fail("pickExePath", "PICK_EXE_ERROR", "pickExePath failed: no shell");
  tester().tap(in(1, "app-rule-browse"));
  pump(0);
  EXPECT_EQ(message(), "Earlier");
  pump(4000);
  EXPECT_EQ(message(), "The window for choosing a program could not be opened.");
  EXPECT_EQ(fieldText(in(1, "app-rule-value")), "C:\\Games\\game.exe");
  EXPECT_EQ(sets(), 0);
}

TEST_F(AppRouting, PickingAProcessFillsItsNameAndSendsAfter300ms) {
  openRouting();
  openPickerOf(0);
  ASSERT_TRUE(tester().any(byKey(Key("process-picker"))));
  tester().tap(byKey(Key("process-Telegram.exe")));
  pump(0);
  pump(0);
  EXPECT_FALSE(tester().any(byKey(Key("process-picker"))));
  EXPECT_EQ(fieldText(in(0, "app-rule-value")), "Telegram.exe");
  pump(299);
  EXPECT_EQ(sets(), 0);
  pump(1);
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(std::get<EncodableList>(lastEntries())[0], rule("name", "Telegram.exe", "proxy"));
}

TEST_F(AppRouting, CancellingThePickerChangesNothing) {
  openRouting();
  openPickerOf(0);
  tap("process-picker-cancel");
  EXPECT_FALSE(tester().any(byKey(Key("process-picker"))));
  openPickerOf(0);
  ASSERT_TRUE(tester().any(byKey(Key("process-picker"))));
  tester().tapAt({4, 4});  // outside the dialog
  pump(1000);
  EXPECT_FALSE(tester().any(byKey(Key("process-picker"))));
  EXPECT_EQ(fieldText(in(0, "app-rule-value")), "chrome.exe");
  EXPECT_EQ(sets(), 0);
}

TEST_F(AppRouting, LeavingSoonAfterTypingSendsAtOnce) {
  openRouting();
  type(0, "msedge.exe");
  pump(1000);
  back();
  ASSERT_EQ(sets(), 1);
  EXPECT_EQ(std::get<EncodableList>(lastEntries())[0], rule("name", "msedge.exe", "proxy"));
  EXPECT_EQ(message(), "Settings saved");
}

TEST_F(AppRouting, WithAConnectionUpAChangeReconnects) {
  connect();
  openRouting();
  choose(0, "app-rule-mode", "Direct");
  pump(300);
  settle();
  EXPECT_EQ(calls("startXray"), 2);
  EXPECT_EQ(message(), "Settings saved");
}

class ProcessPicker : public AppRouting {
 protected:
  void openPicker() {
    openRouting();
    openPickerOf(0);
  }
  void search(const std::string& query) {
    tester().enterText(byKey(Key("process-picker-search")), query);
    pump(0);
  }
  bool listed(const std::string& name) { return tester().any(byKey(Key("process-" + name))); }
};

TEST_F(ProcessPicker, ListsTheProcessesWithTheirIcons) {
  openPicker();
  tester().setSurfaceSize({450, 700});  // the main window's size
  settle();
  const toolkit::Rect dialog = tester().rectOf(byKey(Key("process-picker")));
  EXPECT_GE(dialog.top, 0);
  EXPECT_LE(dialog.bottom(), 700) << "the dialog fits in the window, over the dimmed tab bar";
  EXPECT_TRUE(tester().any(text("Select Windows process")));
  EXPECT_TRUE(tester().any(text("PID 4120")));
  EXPECT_TRUE(listed("chrome.exe") && listed("explorer.exe") && listed("Telegram.exe"));
  // A decoded icon for chrome.exe; the generic icon for an unreadable one and for none.
  EXPECT_FALSE(tester().any(descendant(byKey(Key("process-chrome.exe")), byIcon(toolkit::Icons::apps))));
  EXPECT_TRUE(tester().any(descendant(byKey(Key("process-chrome.exe")), byType<toolkit::Image>())));
  EXPECT_TRUE(tester().any(descendant(byKey(Key("process-explorer.exe")), byIcon(toolkit::Icons::apps))));
  EXPECT_TRUE(tester().any(descendant(byKey(Key("process-Telegram.exe")), byIcon(toolkit::Icons::apps))));
}

TEST_F(ProcessPicker, SearchesNamesAndPidsIgnoringCase) {
  openPicker();
  struct Case {
    const char* query;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"   ", {"chrome.exe", "explorer.exe", "Telegram.exe"}},
      {"CHROME", {"chrome.exe"}},
      {"tele", {"Telegram.exe"}},
      {"88", {"explorer.exe"}},
      {"12", {"chrome.exe", "Telegram.exe"}},
      {"C:\\", {}},
      {"", {"chrome.exe", "explorer.exe", "Telegram.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    search(c.query);
    for (const char* name : {"chrome.exe", "explorer.exe", "Telegram.exe"}) {
      const bool expected = std::find(c.shown.begin(), c.shown.end(), name) != c.shown.end();
      EXPECT_EQ(listed(name), expected) << name;
    }
    EXPECT_EQ(tester().any(text("No processes found.")), c.shown.empty());
  }
}

TEST_F(ProcessPicker, AHostileIconCostsOnlyThatIcon) {
  // Huge stated sizes, a PNG that is not one, and oversized text: each row stays, with the
  // generic icon.
  std::string huge = fixtures::fixtureIconBase64();
  world.settings.processes = {{"big.exe", 1, std::string(kMaxProcessIconText + 8, 'A')},
                              {"fake.exe", 2, "iVBORw0KGgoAAAANSUhEUgAAf/8AAH//CAYAAAA="},
                              {"good.exe", 3, huge}};
  openPicker();
  EXPECT_TRUE(listed("big.exe") && listed("fake.exe") && listed("good.exe"));
  EXPECT_TRUE(tester().any(descendant(byKey(Key("process-big.exe")), byIcon(toolkit::Icons::apps))));
  EXPECT_TRUE(tester().any(descendant(byKey(Key("process-fake.exe")), byIcon(toolkit::Icons::apps))));
  EXPECT_TRUE(tester().any(descendant(byKey(Key("process-good.exe")), byType<toolkit::Image>())));
}

TEST_F(ProcessPicker, AProcessWithoutAPidShowsZero) {
  plugin().answer("getRunningProcessesWithIcons",
                  EncodableMap{{"processes", EncodableList{EncodableMap{{"name", "idle.exe"}}}}});
  openPicker();
  EXPECT_TRUE(tester().any(text("PID 0")));
}

TEST_F(ProcessPicker, AnEmptyListSaysSo) {
  world.settings.processes.clear();
  openPicker();
  EXPECT_TRUE(tester().any(text("No processes found.")));
}

TEST_F(ProcessPicker, TypingWorksWhileTheListLoadsAndTakesEffectWhenItArrives) {
  plugin().hold("getRunningProcessesWithIcons");
  openRouting();
  tester().tap(in(0, "app-rule-pick"));
  pump(0);
  EXPECT_TRUE(tester().any(descendant(byKey(Key("process-picker")), byType<toolkit::CircularProgressIndicator>())));
  search("tele");
  ASSERT_EQ(plugin().held("getRunningProcessesWithIcons").size(), 1u);
  plugin().held("getRunningProcessesWithIcons").front()->Success(
      quorvel::ProcessRowsAnswer(world.settings.processes));
  pump(0);
  pump(0);
  EXPECT_TRUE(listed("Telegram.exe"));
  EXPECT_FALSE(listed("chrome.exe"));
}

TEST_F(ProcessPicker, AFailedListIsShownInsideThePicker) {
  plugin().fail("getRunningProcessesWithIcons", "PROCESS_ICON_ERROR", "getRunningProcessesWithIcons failed: denied");
  openPicker();
  EXPECT_TRUE(tester().any(text("The list of running programs could not be read.")));
  tap("process-picker-cancel");
  EXPECT_FALSE(tester().any(byKey(Key("process-picker"))));
}

}  // namespace
}  // namespace app::testing
