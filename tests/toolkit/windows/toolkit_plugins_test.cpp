#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/url_launcher.h"
#include "toolkit/channels/in_process_messenger.h"
#include "toolkit/channels/manual_task_runner.h"
#include "toolkit/channels/method_channel.h"
#include "toolkit/channels/plugin_registrar.h"
#include "toolkit/windows/plugins/app_links/app_links_plugin.h"
#include "toolkit/windows/plugins/time_zones/time_zones_plugin.h"
#include "toolkit/windows/plugins/url_launcher/url_launcher_plugin.h"

namespace toolkit {
namespace {

// A count of 0 means not answered yet, and more than 1 reveals a plugin that answered twice. For
// an error, value holds the error code.
struct Answer {
  int count = 0;
  std::string kind;  // "success", "error" or "not_implemented"
  EncodableValue value;
};

// The platform side with the plugins, and the application side calling them.
class PluginsTest : public ::testing::Test {
 protected:
  PluginsTest() { InProcessMessenger::Connect(app_, platform_); }

  PluginRegistrar* Registrar(const std::string& name) { return registry_.GetRegistrarForPlugin(name); }

  // Returns once an answer has come or about 10 seconds have passed (5000 waits of 2 ms). Without
  // an answer, count stays 0 and kind stays empty, so the caller's checks fail rather than hang.
  Answer Call(const std::string& channel, const std::string& method, EncodableValue args = {}) {
    Answer answer;
    MethodChannel(&app_, channel)
        .InvokeMethod(method, std::make_unique<EncodableValue>(std::move(args)),
                      std::make_unique<MethodResultFunctions>(
                          [&](const EncodableValue& v) { ++answer.count, answer.kind = "success", answer.value = v; },
                          [&](const std::string& code, const std::string&, const EncodableValue&) {
                            ++answer.count, answer.kind = "error", answer.value = EncodableValue(code);
                          },
                          [&] { ++answer.count, answer.kind = "not_implemented"; }));
    // Answers given on worker threads come back through the platform runner.
    for (int i = 0; i < 5000 && answer.count == 0; ++i) {
      runner_.RunPending();
      if (answer.count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The extra wait and second run give a duplicate answer time to arrive and be counted. They
    // also come before the return because the callbacks write to the local answer by reference.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runner_.RunPending();
    return answer;
  }

  static EncodableValue UrlArgs(const std::string& url) {
    return EncodableValue(EncodableMap{{EncodableValue("url"), EncodableValue(url)}});
  }

  // The order matters: the messengers hold a pointer to the runner and the registry one to
  // platform_, so each is declared after what it points to and destroyed before it.
  ManualTaskRunner runner_;
  InProcessMessenger platform_{&runner_};
  InProcessMessenger app_{&runner_};
  PluginRegistry registry_{&platform_};
};

TEST_F(PluginsTest, UrlLauncherOpensOnlyAbsoluteWebAddressesAndAnswersOnce) {
  // The opener can be called on a worker thread, so the list is guarded both there and where the
  // test reads it.
  std::mutex mutex;
  std::vector<std::string> opened;
  RegisterUrlLauncherPlugin(Registrar("UrlLauncherPlugin"), platform::isLaunchableUrl, [&](const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex);
    opened.push_back(url);
    return true;
  });
  struct Case {
    std::string url;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.org/help?a=1", true}, {"http://127.0.0.1:8080/", true},
      {"file:///C:/Windows/System32/calc.exe", false}, {"calc.exe", false},
      {"javascript:alert(1)", false}, {"https:relative", false}, {"ms-settings:network", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Answer answer = Call(kUrlLauncherChannel, "launch", UrlArgs(c.url));
    EXPECT_EQ(answer.count, 1);
    // A refused address is still a successful call; the refusal is the value false.
    EXPECT_EQ(answer.kind, "success");
    EXPECT_EQ(answer.value, EncodableValue(c.opens));
    EXPECT_EQ(Call(kUrlLauncherChannel, "canLaunch", UrlArgs(c.url)).value, EncodableValue(c.opens));
  }
  std::lock_guard<std::mutex> lock(mutex);
  // Exactly two entries, in call order: refused addresses never reached the opener, and canLaunch
  // opened nothing.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/help?a=1", "http://127.0.0.1:8080/"}));
}

TEST_F(PluginsTest, UrlLauncherRejectsCallsWithoutAnAddress) {
  // This opener always succeeds, so the error can only come from the missing address.
  RegisterUrlLauncherPlugin(Registrar("UrlLauncherPlugin"), platform::isLaunchableUrl, [](const std::string&) { return true; });
  const Answer missing = Call(kUrlLauncherChannel, "launch", EncodableValue(EncodableMap{}));
  EXPECT_EQ(missing.count, 1);
  EXPECT_EQ(missing.kind, "error");
  EXPECT_EQ(Call(kUrlLauncherChannel, "open", UrlArgs("https://example.org")).kind, "not_implemented");
}

TEST_F(PluginsTest, UrlLauncherReportsAFailedOpen) {
  RegisterUrlLauncherPlugin(Registrar("UrlLauncherPlugin"), platform::isLaunchableUrl, [](const std::string&) { return false; });
  const Answer answer = Call(kUrlLauncherChannel, "launch", UrlArgs("https://example.org"));
  EXPECT_EQ(answer.count, 1);
  // The address passes the check and the opener fails. The answer has to be false itself; an error
  // would have put its code, a string, here.
  EXPECT_EQ(answer.value, EncodableValue(false));
}

TEST_F(PluginsTest, TimeZonesAnswerTheLocalZoneAndAList) {
  RegisterTimeZonesPlugin(Registrar("TimeZonesPlugin"));
  const Answer local = Call(kTimeZonesChannel, "getLocalTimezone");
  ASSERT_EQ(local.kind, "success");
  // get_if gives null when the value has another type, so the assertion checks the type before the
  // name is used.
  const auto* name = std::get_if<std::string>(&local.value);
  ASSERT_NE(name, nullptr);
  EXPECT_FALSE(name->empty());
  const Answer all = Call(kTimeZonesChannel, "getAvailableTimezones");
  const auto* list = std::get_if<EncodableList>(&all.value);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->empty());
}

TEST_F(PluginsTest, AppLinksAnswerNullWithoutALinkOnTheCommandLine) {
  RegisterAppLinksPlugin(Registrar("AppLinksPlugin"));
  const Answer initial = Call(kAppLinksChannel, "getInitialLink");
  EXPECT_EQ(initial.kind, "success");
  // Null travels as monostate. This relies on the test program being started without a link among
  // its arguments.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(initial.value));
  EXPECT_EQ(Call(kAppLinksChannel, "other").kind, "not_implemented");
}

}  // namespace
}  // namespace toolkit
