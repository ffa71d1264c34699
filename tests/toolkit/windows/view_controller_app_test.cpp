#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/windows/view_controller.h"
#include "toolkit/windows/win32_loop_driver.h"

namespace toolkit::windows {
namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class AppLibraryTest : public ::testing::Test {
 protected:
  AppLibraryTest() { SetEnvironmentVariableW(L"QUORVEL_NO_DIALOGS", L"1"); }

  static EngineProject Project(const std::wstring& library, std::vector<std::string> arguments = {}) {
    EngineProject project;
    project.data_folder = L"data";
    project.app_library = library;
    project.entrypoint_arguments = std::move(arguments);
    return project;
  }

  const DWORD platform_thread_ = GetCurrentThreadId();
};

TEST_F(AppLibraryTest, ChannelCallFromTheAppReachesAPlatformHandlerAndTheWorkerAnswerComesBack) {
  ViewController engine(320, 240, Project(L"fake_app.dll"));
  ASSERT_TRUE(engine.has_engine()) << engine.load_error();
  EXPECT_NE(engine.view_window(), nullptr);

  DWORD handled_on = 0;
  std::thread worker;
  engine.messenger()->SetMessageHandler("fake/ping", [&](const std::vector<uint8_t>& message, BinaryReply reply) {
    handled_on = GetCurrentThreadId();
    worker = std::thread([reply = std::move(reply), text = Text(message)] { reply(Bytes("pong:" + text)); });
  });
  std::string answer;
  DWORD answered_on = 0;
  engine.messenger()->Send("fake/trigger", Bytes("hello"), [&](std::vector<uint8_t> reply) {
    answer = Text(reply);
    answered_on = GetCurrentThreadId();
  });
  const bool answered = PumpMessagesUntil([&] { return answered_on != 0; }, 5000);
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer, "pong:hello");
  EXPECT_EQ(handled_on, platform_thread_);
  EXPECT_EQ(answered_on, platform_thread_);
}

TEST_F(AppLibraryTest, LifecycleMessagesAndTheExitRequestCrossTheInterface) {
  std::vector<std::string> lifecycle;
  int exit_code = -1;
  {
    ViewController engine(320, 240, Project(L"fake_app.dll"));
    ASSERT_TRUE(engine.has_engine()) << engine.load_error();
    engine.messenger()->SetMessageHandler("fake/lifecycle", [&](const std::vector<uint8_t>& message, BinaryReply reply) {
      lifecycle.push_back(Text(message));
      reply({});
    });
    engine.SetExitRequestHandler([&](int code) { exit_code = code; });
    engine.SendLifecycleMessage(kQuorvelLifecycleExitRequest);
    engine.messenger()->Send("fake/exit", {});
    ASSERT_TRUE(PumpMessagesUntil([&] { return exit_code != -1; }, 5000));
  }
  EXPECT_EQ(exit_code, 3);
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"exit_request", "detached"}));
}

TEST_F(AppLibraryTest, AMissingBrokenOrForeignLibraryIsAClearErrorNotACrash) {
  const auto broken = std::filesystem::temp_directory_path() / "quorvel_broken_app.dll";
  std::ofstream(broken, std::ios::binary) << "MZ this is not a library";
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  struct Case {
    std::wstring library;
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {L"missing_app.dll", {}, "missing_app.dll was not found next to the program; reinstall Quorvel."},
      {broken.wstring(), {}, "quorvel_broken_app.dll could not be loaded"},
      {std::wstring(system) + L"\\version.dll", {}, "version.dll does not match this version of Quorvel"},
      {L"fake_app.dll", {"fail"}, "The application library failed to start; reinstall Quorvel."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ViewController engine(320, 240, Project(c.library, c.arguments));
    EXPECT_FALSE(engine.has_engine());
    EXPECT_EQ(engine.view_window(), nullptr);
    EXPECT_EQ(engine.GetRegistrarForPlugin("UrlLauncherPlugin"), nullptr);
    EXPECT_NE(engine.load_error().find(c.error), std::string::npos) << engine.load_error();
  }
  std::filesystem::remove(broken);
}

}  // namespace
}  // namespace toolkit::windows
