/*
 * Sends method calls to the plugin and checks the kind, value, code, text and number of its
 * answers, with the real operations replaced by functions each test can set. Starting, stopping
 * and testing a configuration run on workers, while the other calls answer directly. The probe
 * sets internal state or swaps the worker launcher, so tests can make a launch fail or hold work
 * back until after later calls or the destructor. One test goes through real channels instead and
 * reads the sequence of events from the log.
 */
#include "plugin/xray_client_plugin.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/xray_channel_methods.h"
#include "plugin/logger.h"
#include "plugin/start_failure.h"
#include "plugin/xray_client_plugin_probe.h"
#include "tests/plugin/plugin_test_support.h"
#include "tests/plugin/temp_folder.h"
#include "toolkit/channels/in_process_messenger.h"
#include "toolkit/channels/manual_task_runner.h"
#include "toolkit/channels/method_channel.h"

namespace quorvel {
namespace {

using testing::Answer;
using testing::Call;
using testing::Field;
using testing::Map;
using testing::ScriptedPlugin;
using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

// The arguments of the latest start and the number of starts so far. A count of 0 proves that a
// refused call never reached the start operation.
struct StartArgs {
  std::string config, remark, client;
  int calls = 0;
};

// Replaces the start operation with one that records its arguments. It runs on a worker thread
// while the test reads from its own, so both sides go through the mutex.
class PluginChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_.start = [this](const std::string& config, const std::string& remark, const std::string& client) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The right side is built from the old record before the assignment replaces it, so the
      // count carries on from one start to the next.
      started_ = {config, remark, client, started_.calls + 1};
    };
  }
  StartArgs Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  std::mutex mutex_;
  StartArgs started_;
  // Declared last and therefore destroyed first: a worker still inside the start function can use
  // the mutex and the record until the plugin has waited for it.
  ScriptedPlugin plugin_;
};

// The count catches a call answered twice, which the kind and value alone would not show.
void ExpectSuccess(const Answer& answer, const EncodableValue& value, const std::string& what) {
  EXPECT_EQ(answer.kind, Answer::kSuccess) << what << " " << answer.code << " " << answer.message;
  EXPECT_TRUE(answer.value == value) << what;
  EXPECT_EQ(answer.count, 1) << what;
}

void ExpectError(const Answer& answer, const std::string& code, const std::string& message) {
  EXPECT_EQ(answer.kind, Answer::kError) << code;
  EXPECT_EQ(answer.code, code);
  EXPECT_EQ(answer.message, message);
  EXPECT_EQ(answer.count, 1) << code;
}

TEST_F(PluginChannel, StartXrayFillsDefaultsAndPassesTheClientUnchanged) {
  struct Case {
    EncodableValue args;
    std::string remark, client;
  };
  // A missing remark or client takes the default, and so does a client of the wrong type, as with
  // the number 3. "SING-BOX" must arrive in capitals, because the plugin does not normalise the
  // name.
  const std::vector<Case> cases = {
      {Map({{"config", "{}"}}), "Xray Connection", "hev-socks5-tunnel"},
      {Map({{"config", "{}"}, {"remark", "Server A"}, {"client", "SING-BOX"}}), "Server A", "SING-BOX"},
      {Map({{"config", "{}"}, {"client", int32_t{3}}}), "Xray Connection", "hev-socks5-tunnel"},
  };
  for (const Case& c : cases) {
    ExpectSuccess(Call(plugin_, "startXray", c.args), true, c.client);
    EXPECT_EQ(Started().config, "{}");
    EXPECT_EQ(Started().remark, c.remark);
    EXPECT_EQ(Started().client, c.client);
  }
}

TEST_F(PluginChannel, StartAndTestWithoutConfigAnswerInvalidArguments) {
  for (const char* method : {"startXray", "testConfig"}) {
    // The four shapes are no arguments, a map without the key, a config that is not text, and a
    // list that merely contains the word "config". Each is refused before any worker operation
    // runs.
    for (const EncodableValue& args : {EncodableValue(), Map({}), Map({{"config", int32_t{1}}}),
                                       EncodableValue(EncodableList{"config"})}) {
      ExpectError(Call(plugin_, method, args), "INVALID_ARGUMENTS", "Missing config");
    }
  }
  EXPECT_EQ(Started().calls, 0);
}

TEST_F(PluginChannel, WorkerFailuresAnswerTheirCodesWithTheText) {
  // The generic parameter pack lets the function fit the start signature without naming arguments
  // it does not use. The exception leaves it on the worker and has to come back as an error answer
  // rather than end the process.
  plugin_.start = [](auto&&...) { throw std::runtime_error("Executable not found: xray.exe"); };
  plugin_.stop = [] { throw std::runtime_error("stop broke"); };
  plugin_.test = [](const std::string&) -> bool { throw std::runtime_error("no temp folder"); };
  ExpectError(Call(plugin_, "startXray", Map({{"config", "{}"}})), "START_FAILED", "Executable not found: xray.exe");
  ExpectError(Call(plugin_, "stopXray"), "STOP_FAILED", "stop broke");
  ExpectError(Call(plugin_, "testConfig", Map({{"config", "{}"}})), "TEST_FAILED", "no temp folder");
}

// A start that failed for a known reason answers that reason's code; any other failure stays
// START_FAILED.
TEST_F(PluginChannel, AStartFailureWithAReasonAnswersItsCode) {
  plugin_.start = [](auto&&...) { throw StartFailure(xray_start_error::kCoreNotFound, "Executable not found: xray.exe"); };
  ExpectError(Call(plugin_, "startXray", Map({{"config", "{}"}})), "CORE_NOT_FOUND", "Executable not found: xray.exe");
  plugin_.start = [](auto&&...) { throw StartFailure(xray_start_error::kNoNetwork, "No network to connect through"); };
  ExpectError(Call(plugin_, "startXray", Map({{"config", "{}"}})), "NO_NETWORK", "No network to connect through");
}

TEST_F(PluginChannel, StopAndTestAnswerFromTheirWorkers) {
  ExpectSuccess(Call(plugin_, "stopXray"), true, "stop");
  // A refused configuration is a successful call with the value false; TEST_FAILED is kept for a
  // test that could not be carried out.
  plugin_.test = [](const std::string& config) { return config == "good"; };
  ExpectSuccess(Call(plugin_, "testConfig", Map({{"config", "good"}})), true, "accepted");
  ExpectSuccess(Call(plugin_, "testConfig", Map({{"config", "bad"}})), false, "refused");
}

TEST_F(PluginChannel, PlatformThreadMethodsAnswerAtOnce) {
  ExpectSuccess(Call(plugin_, "getXrayStatus"), "stopped", "status");
  // The running flag alone is not enough: without a process behind it the status must remain
  // "stopped".
  XrayClientPluginProbe(plugin_).SetCoreRunning(true);
  ExpectSuccess(Call(plugin_, "getXrayStatus"), "stopped", "flag without a process");
  ExpectSuccess(Call(plugin_, "getActiveNetwork"), "7|192.168.1.5|16885952", "network");
  ExpectSuccess(Call(plugin_, "getVersion"), "Xray Windows/1.0.0 with Tunnel", "version");
  ExpectSuccess(Call(plugin_, "getStats"),
                Map({{"upload", int32_t{0}}, {"download", int32_t{0}}, {"uptime", int32_t{0}}}), "stats");
}

TEST_F(PluginChannel, MethodsWithoutErrorCodeFallBackWhenTheirOperationFails) {
  // This method has no error code of its own, so an exception turns into a success with empty
  // text, and the caller has to read "" as no network.
  plugin_.active_network = []() -> std::string { throw std::runtime_error("no table"); };
  ExpectSuccess(Call(plugin_, "getActiveNetwork"), "", "network");
}

TEST_F(PluginChannel, BypassApiIsNullWithoutPortElsePortAndSecret) {
  // Null tells the caller that no port is set, which differs from a map holding a port and a
  // secret.
  ExpectSuccess(Call(plugin_, "getBypassApi"), EncodableValue(), "no port");
  XrayClientPluginProbe(plugin_).SetBypassApi(9090, "0123456789abcdef0123456789abcdef");
  ExpectSuccess(Call(plugin_, "getBypassApi"),
                Map({{"port", int32_t{9090}}, {"secret", "0123456789abcdef0123456789abcdef"}}), "port");
}

TEST_F(PluginChannel, BypassApiAnswersAfterReleasingTheStateLock) {
  XrayClientPluginProbe probe(plugin_);
  probe.SetBypassApi(9090, "");
  testing::AnswerBox box;
  // Starts as false, so the test also fails if the success callback is never called.
  bool lock_free_while_answering = false;
  auto result = std::make_unique<toolkit::MethodResult>(std::make_unique<toolkit::MethodResultFunctions>(
      [&](const EncodableValue&) {
        // Runs inside the plugin's answer. If the state lock were still held here, a receiver that
        // called back into the plugin could block on it.
        lock_free_while_answering = probe.BypassStateUnlocked();
      },
      nullptr, nullptr));
  plugin_.HandleMethodCall(toolkit::MethodCall("getBypassApi", nullptr), std::move(result));
  EXPECT_TRUE(lock_free_while_answering);
}

TEST_F(PluginChannel, AddBypassRoutesPassesTheTextItemsAndAnswersTrue) {
  // The number 7 is dropped because it is not text, while "word" is passed on although it is no
  // address: this layer filters by type and does not check the content.
  ExpectSuccess(Call(plugin_, "addBypassRoutes", Map({{"ips", EncodableList{"203.0.113.9", "word", int32_t{7}}}})),
                true, "list");
  EXPECT_EQ(plugin_.bypass_texts, (std::vector<std::string>{"203.0.113.9", "word"}));
  ExpectSuccess(Call(plugin_, "addBypassRoutes", "not a map"), true, "no map");
}

TEST_F(PluginChannel, ProcessIconWithoutUsablePathIsNull) {
  // The cases are no arguments, no path, an empty path, a path that is not text and a file that
  // does not exist. All of them give null as a success, so a caller needs no error handling for a
  // missing icon.
  for (const EncodableValue& args : {EncodableValue(), Map({}), Map({{"path", ""}}), Map({{"path", int32_t{1}}}),
                                     Map({{"path", "/no/such/file.exe"}})}) {
    ExpectSuccess(Call(plugin_, "getProcessIcon", args), EncodableValue(), "icon");
  }
}

TEST_F(PluginChannel, UnknownAndPingAreNotImplemented) {
  // Method names are matched with their case, so "StartXray" is unknown although "startXray"
  // exists.
  for (const char* method : {"pingConfig", "StartXray", "noSuchMethod", ""}) {
    const Answer answer = Call(plugin_, method);
    EXPECT_EQ(answer.kind, Answer::kNotImplemented) << method;
    EXPECT_EQ(answer.count, 1) << method;
  }
}

TEST_F(PluginChannel, RunningProcessesComeAsRows) {
  const Answer answer = Call(plugin_, "getRunningProcessesWithIcons");
  ASSERT_EQ(answer.kind, Answer::kSuccess);
  const auto* processes = Field(answer.value, "processes");
  ASSERT_NE(processes, nullptr);
  // The pointer checks are assertions because the loop below would otherwise dereference null or
  // throw on the wrong type. An empty list passes, as no particular process is expected.
  ASSERT_NE(std::get_if<EncodableList>(processes), nullptr);
  for (const EncodableValue& row : std::get<EncodableList>(*processes)) {
    ASSERT_NE(Field(row, "name"), nullptr);
    ASSERT_NE(Field(row, "pid"), nullptr);
    // The id must be held as int64_t; a reader asking the variant for int32_t would not find it.
    EXPECT_TRUE(std::holds_alternative<int64_t>(*Field(row, "pid")));
  }
  const Answer listed = Call(plugin_, "listWindowsProcesses");
  ASSERT_EQ(listed.kind, Answer::kSuccess);
  EXPECT_NE(std::get_if<EncodableList>(&listed.value), nullptr);
}

TEST(PluginLifetime, DestructionWaitsForARunningWorker) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::vector<std::string> events;
  const auto record = [&](const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
  };
  // Held by pointer so that the destroyer thread can run the destructor while this thread controls
  // when the worker may finish.
  auto plugin = std::make_unique<ScriptedPlugin>();
  std::promise<void> entered;
  plugin->start = [&](auto&&...) {
    entered.set_value();
    released.wait();
    record("start finished");
  };
  testing::AnswerBox box;
  plugin->HandleMethodCall(toolkit::MethodCall("startXray", std::make_unique<EncodableValue>(Map({{"config", "{}"}}))),
                           box.Result());
  // Without this wait the destructor might close the plugin before the worker had begun, and the
  // start would be refused instead of waited for.
  entered.get_future().wait();  // the worker is inside the plugin
  std::thread destroyer([&] {
    plugin.reset();
    record("destroyed");
  });
  // The release may come before or after the destructor begins. In both cases "start finished" has
  // to be recorded first, because the reset returns only once the worker is done.
  release.set_value();
  destroyer.join();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "start finished");
  EXPECT_EQ(box.Now().count, 1);
}

TEST_F(PluginChannel, AWorkerThatCannotStartStillAnswersOnce) {
  // Throws what std::thread throws when the system cannot create another thread. The caller must
  // still get one answer, with the code of the method it called.
  XrayClientPluginProbe(plugin_).SetWorkerLauncher([](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"startXray", "START_FAILED"}, {"stopXray", "STOP_FAILED"}, {"testConfig", "TEST_FAILED"}};
  for (const auto& [method, code] : calls) {
    const Answer answer = Call(plugin_, method, Map({{"config", "{}"}}));
    EXPECT_EQ(answer.code, code);
    // Only the beginning is compared, because the rest is the text of the system error and can
    // differ between systems.
    EXPECT_EQ(answer.message.rfind("Failed to start worker thread: ", 0), 0u) << answer.message;
    EXPECT_EQ(answer.count, 1) << method;
  }
  EXPECT_EQ(Started().calls, 0);
}

TEST_F(PluginChannel, NoWorkerStartsOnceTeardownBegan) {
  // Closes the plugin to new workers for good. Calls that need one are then refused with their own
  // codes, while getVersion, which needs none, still answers.
  plugin_.WaitForWorkers();
  ExpectError(Call(plugin_, "startXray", Map({{"config", "{}"}})), "START_FAILED", "Plugin is shutting down");
  ExpectError(Call(plugin_, "stopXray"), "STOP_FAILED", "Plugin is shutting down");
  ExpectError(Call(plugin_, "testConfig", Map({{"config", "{}"}})), "TEST_FAILED", "Plugin is shutting down");
  EXPECT_EQ(Started().calls, 0);
  ExpectSuccess(Call(plugin_, "getVersion"), "Xray Windows/1.0.0 with Tunnel", "platform-thread calls go on");
}

TEST(PluginRegistration, ServesBothChannelsThroughTheRegistrar) {
  Logger::Instance().Info("registration test");
  // The log may hold lines from other tests, so only the bytes written after this point are
  // examined.
  const size_t log_start = testing::ReadBytes(Logger::Instance().path()).size();
  // Both messengers share this runner, and messages wait in it until RunPending is called, which
  // gives the test a fixed order without threads.
  toolkit::ManualTaskRunner runner;
  toolkit::InProcessMessenger application(&runner);
  toolkit::InProcessMessenger platform(&runner);
  toolkit::InProcessMessenger::Connect(application, platform);
  auto registrar = std::make_unique<toolkit::PluginRegistrar>(&platform);
  XrayClientPlugin::RegisterWithRegistrar(registrar.get());

  toolkit::MethodChannel channel(&application, kMethodChannelName);
  testing::AnswerBox box;
  std::string version;
  channel.InvokeMethod("getVersion", nullptr,
                       std::make_unique<toolkit::MethodResultFunctions>(
                           [&](const EncodableValue& value) { version = std::get<std::string>(value); }, nullptr,
                           nullptr));
  runner.RunPending();
  EXPECT_EQ(version, "Xray Windows/1.0.0 with Tunnel");

  toolkit::EventChannel events(&application, kEventChannelName);
  int errors = 0;
  int received = 0;
  events.Listen({[&](const EncodableValue&) { ++received; },
                 [&](const std::string&, const std::string&, const EncodableValue&) { ++errors; }, nullptr});
  runner.RunPending();
  // Listens again without cancelling first; the second listener must replace the first without an
  // error reaching either of them.
  events.Listen({[&](const EncodableValue&) { ++received; },
                 [&](const std::string&, const std::string&, const EncodableValue&) { ++errors; }, nullptr});
  runner.RunPending();
  events.Cancel();
  runner.RunPending();
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(received, 0);
  // Destroys the plugin before the log is read, since the destructor's line is the last one
  // expected.
  registrar.reset();
  const std::string log = testing::ReadBytes(Logger::Instance().path()).substr(log_start);
  size_t at = 0;
  for (const char* line : {"INFO - RegisterWithRegistrar called\r\n", "DEBUG - XrayClientPlugin constructor\r\n",
                           "INFO - XrayClientPlugin registered with registrar\r\n",
                           "INFO - HandleMethodCall: getVersion\r\n", "INFO - getVersion -> Xray Windows/1.0.0 with Tunnel\r\n",
                           "INFO - Event stream listened\r\n", "INFO - Event stream cancelled\r\n",
                           "INFO - XrayClientPlugin destructor, stopping Xray if running\r\n"}) {
    // Each search begins where the previous line was found, so the lines must appear in this
    // order, though others may stand between them.
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
}

TEST(StreamHandler, KeepsOnlyTheLatestSinkAndDropsItOnCancel) {
  // Counts its living instances through a pointer to the test's own counter, which makes the
  // handler's release of a sink visible from outside.
  struct CountingSink : toolkit::EventSink {
    explicit CountingSink(int* alive) : alive(alive) { ++*alive; }
    ~CountingSink() override { --*alive; }
    void SuccessInternal(const EncodableValue&) override {}
    void ErrorInternal(const std::string&, const std::string&, const EncodableValue&) override {}
    void EndOfStreamInternal() override {}
    int* alive;
  };
  int alive = 0;
  XrayStreamHandler handler;
  // A null return means that no error occurred, hence the expectation of false here and for
  // OnCancel.
  EXPECT_FALSE(handler.OnListen(nullptr, std::make_unique<CountingSink>(&alive)));
  EXPECT_FALSE(handler.OnListen(nullptr, std::make_unique<CountingSink>(&alive)));
  // Two sinks were handed over and one is left, so the second call destroyed the first sink.
  EXPECT_EQ(alive, 1);
  EXPECT_TRUE(handler.listening());
  EXPECT_FALSE(handler.OnCancel(nullptr));
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(handler.listening());
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Holds every worker the plugin starts until the test lets them run.
struct HeldWorkers {
  std::mutex mutex;
  std::vector<std::function<void()>> works;
  // The returned function keeps a pointer to this object, so the object must stay in place for as
  // long as the plugin may launch workers.
  std::function<void(std::function<void()>)> Launcher() {
    return [this](std::function<void()> work) {
      std::lock_guard<std::mutex> lock(mutex);
      works.push_back(std::move(work));
    };
  }
};

TEST(PluginSequences, RunInTheOrderTheCallsArrivedWhateverOrderTheirThreadsStart) {
  ScriptedPlugin plugin;
  std::mutex mutex;
  std::vector<std::string> ran;
  plugin.start = [&](const std::string& config, auto&&...) {
    std::lock_guard<std::mutex> lock(mutex);
    ran.push_back("start " + config);
  };
  plugin.stop = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    ran.push_back("stop");
  };
  HeldWorkers held;
  XrayClientPluginProbe(plugin).SetWorkerLauncher(held.Launcher());
  // Each box is allocated on its own and keeps its address while the vector grows, since answers
  // arrive after later boxes have been added.
  std::vector<std::unique_ptr<testing::AnswerBox>> boxes;
  std::vector<std::string> arrived;
  // Even numbers start and odd ones stop, giving start 0, stop, start 2, stop and so on. The
  // number inside the configuration tells the starts apart, so a swapped pair would show.
  for (int i = 0; i < 16; ++i) {
    boxes.push_back(std::make_unique<testing::AnswerBox>());
    if (i % 2 == 0) {
      const std::string config = "{\"n\":" + std::to_string(i) + "}";
      arrived.push_back("start " + config);
      plugin.HandleMethodCall(toolkit::MethodCall("startXray", std::make_unique<EncodableValue>(Map({{"config", config}}))),
                              boxes.back()->Result());
    } else {
      arrived.push_back("stop");
      plugin.HandleMethodCall(toolkit::MethodCall("stopXray", std::make_unique<EncodableValue>()), boxes.back()->Result());
    }
  }
  // The threads start last call first.
  std::vector<std::thread> threads;
  // Each work needs its own thread: run backwards on a single one, the last call would wait for
  // turns whose work could not begin.
  for (auto it = held.works.rbegin(); it != held.works.rend(); ++it) threads.emplace_back(*it);
  for (auto& box : boxes) EXPECT_EQ(box->Wait().kind, Answer::kSuccess);
  for (auto& thread : threads) thread.join();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(ran, arrived);
}

// The boxes, the counter and the held work are declared outside the inner block because they are
// used after the plugin is destroyed there. The destructor must not wait for work that has not
// begun, or the block would never end.
TEST(PluginLifetime, AWorkerThatRunsAfterTheDestructorFindsThePluginGone) {
  std::atomic<int> starts{0};
  HeldWorkers held;
  testing::AnswerBox start_box, test_box;
  {
    ScriptedPlugin plugin;
    plugin.start = [&](auto&&...) { ++starts; };
    plugin.test = [&](const std::string&) {
      ++starts;
      return true;
    };
    XrayClientPluginProbe(plugin).SetWorkerLauncher(held.Launcher());
    plugin.HandleMethodCall(toolkit::MethodCall("startXray", std::make_unique<EncodableValue>(Map({{"config", "{}"}}))),
                            start_box.Result());
    plugin.HandleMethodCall(toolkit::MethodCall("testConfig", std::make_unique<EncodableValue>(Map({{"config", "{}"}}))),
                            test_box.Result());
  }
  ASSERT_EQ(held.works.size(), 2u);
  // The plugin no longer exists here, so the held work may only find that out and answer the
  // refusal. Both operations raise the same counter, which must stay at 0.
  for (auto& work : held.works) std::thread(work).join();
  EXPECT_EQ(starts.load(), 0);
  ExpectError(start_box.Now(), "START_FAILED", "Plugin is shutting down");
  ExpectError(test_box.Now(), "TEST_FAILED", "Plugin is shutting down");
}

}  // namespace
}  // namespace quorvel
