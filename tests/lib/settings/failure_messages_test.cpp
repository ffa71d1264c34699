// What the settings screens show when an action fails: the interface's words for the kind of
// failure, in English and in Russian, a message bar that stays long enough to be read, and the
// failure's own text in the log only.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/process_runner.h"
#include "tests/lib/settings/settings_harness.h"

namespace app::testing {
namespace {

using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::text;
using toolkit::find::textContaining;

// The task scheduler refusing every run.
class RefusingScheduler : public platform::ProcessRunner {
 public:
  toolkit::Future<platform::ProcessResult> run(platform::ProcessRequest) override {
    return toolkit::Future<platform::ProcessResult>::value({1, "ERROR: Access is denied.\r\n", ""});
  }
  toolkit::Future<int64_t> startDetached(platform::ProcessRequest) override {
    return toolkit::Future<int64_t>::value(int64_t(1));
  }
  int64_t currentProcessId() const override { return 4242; }
};

class FailureMessages;

struct FailureCase {
  const char* name;
  // Before the application starts: what will fail.
  std::function<void(FailureMessages&, AppEnvironment&)> arrange;
  // The user's action that fails.
  std::function<void(FailureMessages&)> act;
  const char* english;
  const char* russian;
  // Shown in a message bar (else inside the screen).
  bool bar;
  // The failure's own text: never shown.
  const char* raw;
  // The log's line for it.
  const char* log;
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class FailureMessages : public SettingsHarness,
                        public ::testing::WithParamInterface<std::tuple<FailureCase, const char*>> {
 public:
  using SettingsHarness::message;
  using SettingsHarness::open;
  using SettingsHarness::plugin;
  using SettingsHarness::pump;
  using SettingsHarness::settleUntil;
  using SettingsHarness::tap;
  using SettingsHarness::tester;

 protected:
  void SetUp() override {
    const auto& [failure, language] = GetParam();
    world.platformLocale = {language, ""};
    world.settings.settings.processRouting = {{"name", "chrome.exe", "proxy"}, {"path", "C:\\Games\\game.exe", "direct"}};
    start("servers", [&](AppEnvironment& environment) {
      if (failure.arrange) failure.arrange(*this, environment);
    });
    tester().setSurfaceSize({480, 1500});  // every card in view
    settle();
  }
  bool shown(const std::string& wanted) { return message() == wanted || tester().any(text(wanted)); }
  bool logged(const std::string& part) {
    for (const std::string& line : app().logLines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

const FailureCase kCases[] = {
    {"TheRunnerRefusesATunSave", [](FailureMessages& t, AppEnvironment&) {
       t.plugin().fail("setTunSettings", "TUN_ERROR", "setTunSettings failed: disk full");
     },
     [](FailureMessages& t) {
       t.open("settings-open-tun");
       t.tester().enterText(byKey(Key("tun-mtu")), "1300");
       t.pump(2000);
     },
     "The change could not be saved. Nothing was changed.", "Не удалось сохранить изменение. Ничего не изменено.",
     true, "setTunSettings failed: disk full",
     "Saving the settings failed: PlatformException(TUN_ERROR, setTunSettings failed: disk full)"},
    {"TheSchedulerRefusesTheStartUpTask", [](FailureMessages&, AppEnvironment& environment) {
       environment.services.processes = std::make_shared<RefusingScheduler>();
     },
     [](FailureMessages& t) {
       ASSERT_TRUE(t.settleUntil([&] { return t.tester().isEnabled(byKey(Key("settings-autostart-switch"))) == true; }));
       t.tester().tap(byKey(Key("settings-autostart-switch")));
       ASSERT_TRUE(t.settleUntil([&] { return !t.message().empty(); }));
     },
     "Windows refused to change the start-up task: the setting stays as it was.",
     "Windows не дала изменить задачу автозапуска: настройка осталась прежней.", true, "ERROR: Access is denied.",
     "Changing the start-up task failed: schtasks: ERROR: Access is denied."},
    {"TheSelectiveRoutingCardCannotRead", [](FailureMessages& t, AppEnvironment&) {
       t.plugin().fail("getTunSettings", "TUN_ERROR", "getTunSettings failed: locked");
     },
     [](FailureMessages&) {}, "The settings could not be read.", "Не удалось прочитать настройки.", false,
     "getTunSettings failed: locked",
     "Reading the selective-routing setting failed: PlatformException(TUN_ERROR, getTunSettings failed: locked)"},
    {"TheRunnerRefusesTheSelectiveRoutingSwitch", [](FailureMessages& t, AppEnvironment&) {
       t.plugin().fail("setTunSettings", "TUN_ERROR", "setTunSettings failed: denied");
     },
     [](FailureMessages& t) {
       t.tester().tap(byKey(Key("settings-selective-routing-checkbox")));
       t.pump(0);
     },
     "The change could not be saved. Nothing was changed.", "Не удалось сохранить изменение. Ничего не изменено.",
     true, "setTunSettings failed: denied",
     "Saving the selective-routing setting failed: PlatformException(TUN_ERROR, setTunSettings failed: denied)"},
    {"TheTunScreenCannotRead", [](FailureMessages& t, AppEnvironment&) {
       t.plugin().fail("getTunSettings", "TUN_ERROR", "getTunSettings failed: locked");
     },
     [](FailureMessages& t) { t.open("settings-open-tun"); }, "The settings could not be read.",
     "Не удалось прочитать настройки.", false, "getTunSettings failed: locked",
     "Reading the TUN settings failed: PlatformException(TUN_ERROR, getTunSettings failed: locked)"},
    {"TheAppRulesCannotBeRead", [](FailureMessages& t, AppEnvironment&) {
       t.plugin().fail("getProcessRouting", "PROCESS_ROUTING_ERROR", "getProcessRouting failed: locked");
     },
     [](FailureMessages& t) { t.open("settings-open-app-routing"); }, "The settings could not be read.",
     "Не удалось прочитать настройки.", false, "getProcessRouting failed: locked",
     "Reading the routing rules failed: PlatformException(PROCESS_ROUTING_ERROR, getProcessRouting failed: locked)"},
    {"TheSiteRulesCannotBeRead", [](FailureMessages& t, AppEnvironment&) {
       t.plugin().fail("getSiteRouting", "SITE_ROUTING_ERROR", "getSiteRouting failed: locked");
     },
     [](FailureMessages& t) { t.open("settings-open-site-routing"); }, "The settings could not be read.",
     "Не удалось прочитать настройки.", false, "getSiteRouting failed: locked",
     "Reading the routing rules failed: PlatformException(SITE_ROUTING_ERROR, getSiteRouting failed: locked)"},
    {"TheRunningProgramsCannotBeListed", [](FailureMessages& t, AppEnvironment&) {
       t.plugin().fail("getRunningProcessesWithIcons", "PROCESS_ICON_ERROR", "getRunningProcessesWithIcons failed: denied");
     },
     [](FailureMessages& t) {
       t.open("settings-open-app-routing");
       t.tap("app-rule-pick");
     },
     "The list of running programs could not be read.", "Не удалось получить список запущенных программ.", false,
     "getRunningProcessesWithIcons failed: denied",
     "Listing the running programs failed: PlatformException(PROCESS_ICON_ERROR, getRunningProcessesWithIcons failed: denied)"},
    {"TheFileDialogDoesNotOpen", [](FailureMessages& t, AppEnvironment&) {
       t.plugin().fail("pickExePath", "PICK_EXE_ERROR", "pickExePath failed: no shell");
     },
     [](FailureMessages& t) {
       t.open("settings-open-app-routing");
       t.tap("app-rule-browse");
     },
     "The window for choosing a program could not be opened.", "Не удалось открыть окно выбора программы.", true,
     "pickExePath failed: no shell",
     "Choosing a program failed: PlatformException(PICK_EXE_ERROR, pickExePath failed: no shell)"},
};

TEST_P(FailureMessages, AreToldInTheInterfacesWordsAndLoggedWithTheirReason) {
  const auto& [failure, language] = GetParam();
  failure.act(*this);
  const std::string wanted = std::string(language) == "ru" ? failure.russian : failure.english;
  EXPECT_TRUE(shown(wanted)) << "shown: \"" << message() << "\"";
  for (const char* raw : {failure.raw, "Exception", "Error: "}) {
    EXPECT_FALSE(tester().any(textContaining(raw))) << raw;
    EXPECT_EQ(message().find(raw), std::string::npos) << message();
  }
  EXPECT_TRUE(logged(failure.log)) << "the reason stays in the log";
  if (failure.bar) {
    pump(6000);
    EXPECT_EQ(message(), wanted) << "a failure stays long enough to be read";
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, FailureMessages,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values("en", "ru")),
                         [](const ::testing::TestParamInfo<FailureMessages::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

}  // namespace
}  // namespace app::testing
