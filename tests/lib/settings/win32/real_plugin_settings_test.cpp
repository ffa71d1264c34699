// The settings screens against the real native plugin: what a screen saves goes through the
// channel codec into the plugin, which writes its settings file in the local application-data
// folder; a fresh screen reads it back. The process picker lists processes that really run.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/win32/spawn.h"
#include "base/win32/wide_text.h"
#include "base/xray_channel_methods.h"
#include "lib/ui/screens/windows_process_routing_screen.h"
#include "lib/ui/screens/windows_site_routing_screen.h"
#include "plugin/tun_settings.h"
#include "plugin/xray_client_plugin.h"
#include "tests/lib/settings/settings_harness.h"
#include "toolkit/channels/in_process_messenger.h"
#include "toolkit/channels/method_channel.h"
#include "toolkit/channels/plugin_registrar.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/progress.h"
#include "toolkit/widgets/basic.h"

namespace app::testing {
namespace {

namespace fs = std::filesystem;
using toolkit::EncodableValue;
using toolkit::Key;
using toolkit::find::byIcon;
using toolkit::find::byKey;
using toolkit::find::byType;
using toolkit::find::descendant;
using toolkit::find::text;

// The plugin as the runner registers it, on a channel link of its own.
class RealPlugin {
 public:
  // The registrar is built over pluginSide_ during member initialisation, so the plugin registers
  // on the far end of the link while serve() calls it from appSide_. The plugin sees the same kind
  // of call as it would from an app.
  RealPlugin() {
    toolkit::InProcessMessenger::Connect(appSide_, pluginSide_);
    quorvel::XrayClientPlugin::RegisterWithRegistrar(&registrar_);
  }

  // The scripted plugin's `method` answered by the real one, through the codec both ways.
  static void serve(const std::shared_ptr<RealPlugin>& real, ScriptedPlugin& scripted, const std::string& method) {
    // The handler holds its own shared_ptr, so the plugin and both ends of its link live as long
    // as the scripted plugin keeps the handler, even after the test's own reference is gone.
    scripted.on(method, [real, method](const EncodableValue& arguments, ScriptedPlugin::Reply reply) {
      std::unique_ptr<EncodableValue> args;
      // A null argument value becomes a null pointer, meaning a call without arguments; anything
      // else is copied, because the call takes ownership.
      if (!arguments.IsNull()) args = std::make_unique<EncodableValue>(arguments);
      // Each outcome is passed on unchanged through its own callback, so an error or an
      // unimplemented method in the real plugin reaches the screen as such and is not turned into
      // an empty answer.
      toolkit::MethodChannel(&real->appSide_, quorvel::kMethodChannelName)
          .InvokeMethod(method, std::move(args),
                        std::make_unique<toolkit::MethodResultFunctions>(
                            [reply](const EncodableValue& value) { reply->Success(value); },
                            [reply](const std::string& code, const std::string& message, const EncodableValue& details) {
                              reply->Error(code, message, details);
                            },
                            [reply] { reply->NotImplemented(); }));
    });
  }

 private:
  // Order matters here: registrar_ takes the address of pluginSide_, so it is declared last and is
  // therefore destroyed before the messenger it points to.
  toolkit::InProcessMessenger appSide_;
  toolkit::InProcessMessenger pluginSide_;
  toolkit::PluginRegistrar registrar_{&pluginSide_};
};

// The settings file of this Wine prefix, put back as it was afterwards.
class SettingsFileGuard {
 public:
  // Sets existing settings aside and removes the file, so a test starts as on a first run and the
  // screens show defaults.
  SettingsFileGuard() : file_(quorvel::GetSettingsPath()) {
    std::error_code ignored;
    if (fs::exists(file_)) fs::copy_file(file_, saved(), fs::copy_options::overwrite_existing, ignored);
    fs::remove(file_, ignored);
  }
  ~SettingsFileGuard() {
    std::error_code ignored;
    // The test's own file goes first: if there was none before the test, there must be none after
    // it either.
    fs::remove(file_, ignored);
    if (fs::exists(saved())) {
      fs::copy_file(saved(), file_, fs::copy_options::overwrite_existing, ignored);
      fs::remove(saved(), ignored);
    }
  }
  const fs::path& file() const { return file_; }

 private:
  // The copy lies next to the original: a file f is kept as f.test-saved.
  fs::path saved() const { return file_.string() + ".test-saved"; }
  fs::path file_;
};

// A process started for the test and ended with it (its job ends it should the test die).
class StandinProcess {
 public:
  // Quotes around the path keep a program whose folder contains spaces one argument on the command
  // line.
  explicit StandinProcess(const fs::path& program) : job_(quorvel::CreateKillOnCloseJob()) {
    const std::string path = quorvel::Utf8FromWide(program.wstring());
    process_ = quorvel::Spawn({.program = path, .command_line = "\"" + path + "\"", .flags = CREATE_NO_WINDOW,
                               .suspended = true});
    if (process_) {
      // The process joins the job while still suspended, so it runs no code of its own outside the
      // job. Resuming first would leave a gap in which it could outlive a dying test.
      AssignProcessToJobObject(job_.get(), process_->process.get());
      process_->Resume();
    }
  }
  ~StandinProcess() {
    if (!process_) return;
    TerminateProcess(process_->process.get(), 0);
    // TerminateProcess only starts the ending, so this waits, up to 30 seconds, until the process
    // is really gone and a later listing no longer finds it.
    WaitForSingleObject(process_->process.get(), 30000);
  }
  bool started() const { return process_.has_value(); }
  // Gives 0 when nothing was started, so check started() before comparing with a listed PID.
  DWORD pid() const { return process_ ? process_->id : 0; }

 private:
  // The test process holds the job handle. Windows closes it even after a crash, and that closing
  // ends whatever still runs in the job.
  quorvel::OwnedHandle job_;
  std::optional<quorvel::SpawnedProcess> process_;
};

class RealPluginSettings : public SettingsHarness {
 protected:
  void SetUp() override {
    // Every settings method of the fixture's plugin goes to the real one.
    for (const char* method : {"getTunSettings", "setTunSettings", "getProcessRouting", "setProcessRouting",
                               "getSiteRouting", "setSiteRouting", "getRunningProcessesWithIcons"}) {
      // The handlers are in place before start(), so even the first read of a screen is answered
      // by the real plugin.
      RealPlugin::serve(real_, world.plugin, method);
    }
    start();
    tester().setSurfaceSize({480, 1400});
    settle();
  }
  // Enters the text and pumps without letting time pass. The tests tap no save button; they pump a
  // longer time afterwards and then expect the settings to be saved.
  void type(const toolkit::Finder& field, const std::string& value) {
    tester().enterText(field, value);
    pump(0);
  }
  void choose(const toolkit::Finder& dropdown, const std::string& label) {
    tester().tap(dropdown);
    pump(0);
    // The label can match more than once, for instance in a closed field as well as in the open
    // menu, so the last match is tapped.
    tester().tap(text(label).last());
    pump(0);
    pump(0);
  }
  // Loads the settings anew on each call with the plugin's own loader, past the screen and the
  // channel, so a check on it shows what was really written.
  quorvel::TunSettings stored() const { return quorvel::LoadTunSettings(); }

  // Declared before real_, so the old settings are out of the way before the plugin is created.
  // Releasing real_ does not yet end the plugin: the handlers in world.plugin share it.
  SettingsFileGuard file_;
  std::shared_ptr<RealPlugin> real_ = std::make_shared<RealPlugin>();
};

TEST_F(RealPluginSettings, TheTunPageSavesIntoTheRunnersFileAndReadsItBack) {
  const toolkit::Finder primary = byKey(Key("tun-primary-dns"));
  const toolkit::Finder mtu = byKey(Key("tun-mtu"));
  open("settings-open-tun");
  EXPECT_EQ(fieldText(mtu), "1500") << "a first start: the runner's defaults";
  type(primary, "9.9.9.9");
  type(mtu, "1380");
  // Lets enough time pass for the delayed save to start; settle() then lets the answer arrive
  // before the message is checked.
  pump(2000);
  settle();
  EXPECT_EQ(message(), "Settings saved");
  ASSERT_TRUE(fs::exists(file_.file()));
  EXPECT_EQ(stored().mtu, 1380);
  EXPECT_EQ(stored().primaryDns, "9.9.9.9");

  // The stored values were checked first, so a failure from here on points to reading back and not
  // to saving.
  back();
  open("settings-open-tun");
  EXPECT_EQ(fieldText(mtu), "1380");
  EXPECT_EQ(fieldText(primary), "9.9.9.9");
}

TEST_F(RealPluginSettings, AppRulesSaveIntoTheRunnersFileAndReadBack) {
  open("settings-open-app-routing");
  EXPECT_TRUE(tester().any(text("No installed apps found.")));
  // Two rules: the first keeps the default type and mode, the second changes both, so the defaults
  // and the choices are saved side by side.
  tap("app-routing-add");
  tap("app-routing-add");
  auto& screen = tester().state<WindowsProcessRoutingScreenState>(byKey(Key("app-routing-screen")));
  // Fields have the same keys in every rule, so each is looked up below the key of its own rule.
  type(descendant(byKey(screen.ruleKey(0)), byKey(Key("app-rule-value"))), "chrome.exe");
  choose(descendant(byKey(screen.ruleKey(1)), byKey(Key("app-rule-type"))), "Executable path");
  type(descendant(byKey(screen.ruleKey(1)), byKey(Key("app-rule-value"))), "C:\\Games\\game.exe");
  choose(descendant(byKey(screen.ruleKey(1)), byKey(Key("app-rule-mode"))), "Block");
  pump(300);
  settle();
  EXPECT_EQ(message(), "Settings saved");
  const quorvel::TunSettings saved = stored();
  ASSERT_EQ(saved.processRouting.size(), 2u);
  EXPECT_EQ(saved.processRouting[1].value, "C:\\Games\\game.exe");
  EXPECT_EQ(saved.processRouting[1].type, "path");

  back();
  open("settings-open-app-routing");
  // The state is looked up again after reopening; the earlier reference belongs to the closed
  // screen and must not be used any more.
  auto& fresh = tester().state<WindowsProcessRoutingScreenState>(byKey(Key("app-routing-screen")));
  const std::vector<WindowsRouteEntry> expected = {{"name", "chrome.exe", "proxy"}, {"path", "C:\\Games\\game.exe", "block"}};
  EXPECT_EQ(fresh.entries(), expected);
}

TEST_F(RealPluginSettings, SiteRulesSaveIntoTheRunnersFileAndReadBack) {
  open("settings-open-site-routing");
  tap("site-routing-add");
  auto& screen = tester().state<SiteRoutingScreenState>(byKey(Key("site-routing-screen")));
  choose(descendant(byKey(screen.ruleKey(0)), byKey(Key("site-rule-type"))), "By keyword");
  choose(descendant(byKey(screen.ruleKey(0)), byKey(Key("site-rule-mode"))), "Direct");
  // Mixes both separators and starts with non-ASCII UTF-8 text, so the encoding is tested through
  // the codec and the file too. The comma and the line break give three values, and the blank
  // before "ads" is dropped.
  type(descendant(byKey(screen.ruleKey(0)), byKey(Key("site-rule-values"))), "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80, ads\nexample");
  pump(2000);
  settle();
  EXPECT_EQ(message(), "Settings saved");
  ASSERT_EQ(stored().siteRouting.size(), 1u);
  EXPECT_EQ(stored().siteRouting[0].values.size(), 3u);

  back();
  open("settings-open-site-routing");
  auto& fresh = tester().state<SiteRoutingScreenState>(byKey(Key("site-routing-screen")));
  const std::vector<SiteRouteEntry> expected = {
      {"domain_keyword", "direct", {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80", "ads", "example"}}};
  EXPECT_EQ(fresh.entries(), expected);
  // The typed comma does not come back: the field is rebuilt from the stored values, one to a
  // line.
  EXPECT_EQ(fieldText(descendant(byKey(fresh.ruleKey(0)), byKey(Key("site-rule-values")))),
            "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80\nads\nexample");
}

TEST_F(RealPluginSettings, ThePickerFindsARunningProgramByName) {
  StandinProcess standin(QUORVEL_PICKER_STANDIN);
  ASSERT_TRUE(standin.started());
  open("settings-open-app-routing");
  tap("app-routing-add");
  auto& screen = tester().state<WindowsProcessRoutingScreenState>(byKey(Key("app-routing-screen")));
  tester().tap(descendant(byKey(screen.ruleKey(0)), byKey(Key("app-rule-pick"))));
  const toolkit::Finder row = byKey(Key("process-quorvel_picker_standin.exe"));
  // Listing real processes takes a time the test cannot know, so it waits until the progress
  // indicator has left the picker instead of pumping a fixed time.
  ASSERT_TRUE(settleUntil([&] { return !tester().any(descendant(byKey(Key("process-picker")),
                                                                byType<toolkit::CircularProgressIndicator>())); }));
  // Typed in capitals although the program's name is in small letters, so the row is found only if
  // the search ignores case.
  type(byKey(Key("process-picker-search")), "PICKER_STANDIN");
  ASSERT_TRUE(tester().any(row)) << "the stand-in is listed";
  // The PID ties the row to the process started above and not just to some program of the same
  // name.
  EXPECT_TRUE(tester().any(descendant(row, text("PID " + std::to_string(standin.pid())))));
  EXPECT_TRUE(tester().any(descendant(row, byType<toolkit::Image>())) ||
              tester().any(descendant(row, byIcon(toolkit::Icons::apps))))
      << "its own icon or the generic one";
  EXPECT_EQ(tester().count(descendant(byKey(Key("process-picker-list")), byType<toolkit::ListTile>())), 1)
      << "the search leaves only it";
  // Tapping the row closes the picker and puts the program's name into the rule it was opened
  // from; that counts as an edit and is saved like typed text.
  tester().tap(row);
  settle();
  EXPECT_FALSE(tester().any(byKey(Key("process-picker"))));
  EXPECT_EQ(fieldText(descendant(byKey(screen.ruleKey(0)), byKey(Key("app-rule-value")))),
            "quorvel_picker_standin.exe");
  pump(300);
  settle();
  ASSERT_EQ(stored().processRouting.size(), 1u);
  EXPECT_EQ(stored().processRouting[0].value, "quorvel_picker_standin.exe");
}

}  // namespace
}  // namespace app::testing
