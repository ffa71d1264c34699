// The start, switch and stop sequences of the plugin object with the stand-in child programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "plugin/logger.h"
#include "plugin/network_routes.h"
#include "plugin/start_failure.h"
#include "plugin/xray_client_plugin.h"
#include "plugin/xray_client_plugin_probe.h"
#include "tests/plugin/plugin_test_support.h"
#include "tests/plugin/win32/standin_env.h"
#include "toolkit/channels/method_call.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Each look at the physical network finds a route of its own (its next hop counts the looks), so
// that the steps show which look they were handed.
class FakeRoutes final : public VpnRoutes {
 public:
  bool add_result = true;
  bool has_network = true;
  int network_reads = 0;
  std::vector<std::string> added, removed;
  std::vector<uint32_t> overridden_with, added_with, refreshed_with;  // the next hops handed on
  int bypass_removals = 0, refreshes = 0;

  PhysicalNetwork ReadPhysicalNetwork() override {
    ++network_reads;
    return {.route = {"Ethernet", "192.168.1.34", 5, static_cast<uint32_t>(network_reads)}, .present = has_network};
  }
  std::string ApplyWindowsStreamOverrides(const std::string& config, const PhysicalRouteInfo& physical) override {
    overridden_with.push_back(physical.next_hop);
    return config + "\n";  // marks the written text as the overridden one
  }
  std::string ExtractServerAddress(const std::string& config) override {
    return nlohmann::json::parse(config).value("server", "");
  }
  bool AddRoutes(const std::string& server, const PhysicalRouteInfo& physical) override {
    added.push_back(server);
    added_with.push_back(physical.next_hop);
    return add_result;
  }
  void RemoveRoutes(const std::string& server) override { removed.push_back(server); }
  void RemoveBypassRoutes() override { ++bypass_removals; }
  void RefreshBypassRoutes(const PhysicalRouteInfo& physical) override {
    ++refreshes;
    refreshed_with.push_back(physical.next_hop);
  }
};

class CountingClock final : public SequenceClock {
 public:
  Millis slept{0};
  void SleepFor(Millis duration) override { slept += duration; }
};

bool Ended(uint32_t pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return true;
  const bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

class VpnSequence : public ::testing::Test {
 protected:
  VpnSequence() : reports_("vpn_reports"), report_env_("QUORVEL_STANDIN_REPORT", reports_.path()) {
    plugin_ = std::make_unique<XrayClientPlugin>();
    Probe().Seams().routes = &routes_;
    Probe().Seams().clock = &clock_;
    Probe().Seams().sing_box_new_console = !RunningUnderWine();
    // A loaded machine starts programs slowly: a configuration test is not cut short.
    Probe().Seams().config_test_timeout = Millis(60000);
    TunnelStopTimes& quick = Probe().Seams().tunnel_stop_times;
    quick.gui_close = quick.grace = quick.after_event = quick.after_failed_event = quick.last_wait =
        Millis(300);
  }
  // What the stand-in saw; it writes that right after its start.
  std::string Report(const std::string& program) {
    const std::string path = reports_.File(program + ".txt");
    std::string seen;
    WaitUntil([&] { return (seen = ReadFileBytes(path)).find("config: ") != std::string::npos; });
    return seen;
  }

  // A start over the system's routes, which wait for the tunnel's interface first (Wine has
  // none), once it waits there; its answer goes into `box`.
  void StartWaitingForTheTunnelInterface(testing::AnswerBox& box) {
    std::mutex mutex;
    std::set<uint32_t> bypass;
    uint32_t gateway = 0, index = 0;
    if (!NetworkRoutes(SystemRoutingEnvironment(), BypassStateRef{mutex, bypass, gateway, index}).ReadPhysicalNetwork().present) {
      GTEST_SKIP() << "this machine has no default route: a start over its routes ends before the tunnel";
    }
    Probe().Seams().routes = nullptr;
    using toolkit::EncodableValue;
    toolkit::EncodableMap start{{EncodableValue("config"), EncodableValue(R"({"server":"10.9.8.7"})")},
                                {EncodableValue("client"), EncodableValue("sing-box")}};
    plugin_->HandleMethodCall(toolkit::MethodCall("startXray", std::make_unique<EncodableValue>(start)), box.Result());
    ASSERT_TRUE(WaitUntil([&] { return Probe().TunnelRunning(); }));
  }

  PrivateTempFolder temp_;
  TempDir reports_;
  ScopedEnv report_env_;
  FakeRoutes routes_;
  CountingClock clock_;
  std::unique_ptr<XrayClientPlugin> plugin_;
  XrayClientPluginProbe Probe() { return XrayClientPluginProbe(*plugin_); }
};

TEST_F(VpnSequence, StartSwitchAndStopWithSingBox) {
  plugin_->StartXray(R"({"server":"10.9.8.7","n":1})", "Server A", "sing-box");
  EXPECT_EQ(plugin_->GetXrayStatus(), "running");
  EXPECT_EQ(routes_.added, std::vector<std::string>{"10.9.8.7"});
  EXPECT_TRUE(Probe().TunnelUsesCtrlC());
  const uint32_t first_core = Probe().CorePid();
  const uint32_t tunnel = Probe().TunnelPid();

  const std::string runtime = JoinPath(TestRunnerFolder(), "runtime");
  const std::string xray_config = JoinPath(TestRunnerFolder(), "xray_config.json");
  EXPECT_NE(Report("xray").find("command: \"" + JoinPath(runtime, "xray.exe") + "\" run -config \"" +
                                xray_config + "\"\n"),
            std::string::npos)
      << Report("xray");
  EXPECT_NE(Report("xray").find("config: {\"server\":\"10.9.8.7\",\"n\":1}\r\n"), std::string::npos);
  const std::string sing_box = Report("sing-box");
  const std::string sing_box_config = JoinPath(runtime, "sing_box_tun.json");
  EXPECT_NE(sing_box.find("command: \"" + JoinPath(runtime, "sing-box.exe") + "\" run -c \"" +
                          sing_box_config + "\"\n"),
            std::string::npos)
      << sing_box;
  EXPECT_NE(sing_box.find("folder: " + runtime + "\n"), std::string::npos) << sing_box;
  const std::string document = ReadFileBytes(sing_box_config);
  EXPECT_NE(document.find("\r\n  \"inbounds\": [\r\n"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(document)["log"]["output"],
            JoinPath(TestRunnerFolder(), "quorvel.log"));

  // Same client in another spelling, same settings: only the core is replaced.
  plugin_->StartXray(R"({"server":"10.9.8.6","n":2})", "Server B", "SING-BOX");
  EXPECT_EQ(plugin_->GetXrayStatus(), "running");
  EXPECT_NE(Probe().CorePid(), first_core);
  EXPECT_EQ(Probe().TunnelPid(), tunnel);
  EXPECT_TRUE(Ended(first_core));
  EXPECT_EQ(routes_.added.size(), 1u);
  EXPECT_EQ(routes_.refreshes, 1);
  // One look at the physical network a start, handed to each of its steps.
  EXPECT_EQ(routes_.network_reads, 2);
  EXPECT_EQ(routes_.overridden_with, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(routes_.added_with, std::vector<uint32_t>{1});
  EXPECT_EQ(routes_.refreshed_with, std::vector<uint32_t>{2});
  EXPECT_EQ(Probe().ServerAddress(), "10.9.8.6");
  EXPECT_EQ(clock_.slept, Millis(0));

  const uint32_t second_core = Probe().CorePid();
  plugin_->StopXray();
  EXPECT_EQ(plugin_->GetXrayStatus(), "stopped");
  EXPECT_TRUE(Ended(second_core));
  EXPECT_TRUE(Ended(tunnel));
  EXPECT_EQ(routes_.removed, std::vector<std::string>{"10.9.8.6"});
  EXPECT_EQ(Probe().TunnelProcess(), nullptr);
  EXPECT_EQ(Probe().CoreProcess(), nullptr);
  EXPECT_FALSE(Probe().TunnelMonitorJoinable());
  EXPECT_FALSE(Probe().CoreMonitorJoinable());
  EXPECT_TRUE(Probe().TunnelSignature().empty());
}

TEST_F(VpnSequence, ChangedClientRestartsEverything) {
  plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "sing-box");
  const uint32_t tunnel = Probe().TunnelPid();
  plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "hev-socks5-tunnel");
  EXPECT_TRUE(Ended(tunnel));
  EXPECT_NE(Probe().TunnelPid(), tunnel);
  EXPECT_FALSE(Probe().TunnelUsesCtrlC());
  EXPECT_EQ(clock_.slept, Millis(3000));
  EXPECT_EQ(routes_.removed.size(), 1u);
  const std::string hev = Report("hev-socks5-tunnel");
  const std::string runtime = JoinPath(TestRunnerFolder(), "runtime");
  EXPECT_NE(hev.find("command: \"" + JoinPath(runtime, "hev-socks5-tunnel.exe") + "\" \"" +
                     JoinPath(runtime, "hev_tunnel_config.yaml") + "\"\n"),
            std::string::npos)
      << hev;
  EXPECT_NE(hev.find("config: misc:\r\n  log-file: '" + JoinPath(TestRunnerFolder(), "quorvel.log") +
                     "'\r\n  log-level: warn\r\n"),
            std::string::npos)
      << hev;
  plugin_->StopXray();
  EXPECT_EQ(plugin_->GetXrayStatus(), "stopped");
}

TEST_F(VpnSequence, StartWithoutDefaultRouteFailsAndStopsWhatItStarted) {
  routes_.add_result = false;
  EXPECT_THROW(plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "hev-socks5-tunnel"), std::runtime_error);
  EXPECT_EQ(plugin_->GetXrayStatus(), "stopped");
  EXPECT_EQ(Probe().CoreProcess(), nullptr);
  EXPECT_EQ(Probe().TunnelProcess(), nullptr);
  EXPECT_TRUE(Ended(Probe().TunnelPid()));
  EXPECT_TRUE(Ended(Probe().CorePid()));
  EXPECT_EQ(routes_.removed, std::vector<std::string>{"10.9.8.7"});
}

// The tunnel of a start that found no route never carried traffic: it is ended at once, not
// asked in stages that a program without a message queue or a reachable console never hears.
TEST_F(VpnSequence, StartWithoutDefaultRouteEndsItsTunnelAtOnce) {
  ScopedEnv behaviour("QUORVEL_STANDIN_SING_BOX", "hang");
  routes_.add_result = false;
  const std::string log_path = Logger::Instance().path();
  const size_t log_before = ReadFileBytes(log_path).size();
  EXPECT_THROW(plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "sing-box"), std::runtime_error);
  EXPECT_TRUE(Ended(Probe().TunnelPid()));
  EXPECT_EQ(Probe().TunnelProcess(), nullptr);
  const std::string logged = ReadFileBytes(log_path).substr(log_before);
  EXPECT_NE(logged.find("Terminating the tunnel process, which carried no traffic"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("WM_CLOSE/WM_QUIT"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("Waiting for tunnel process to exit gracefully"), std::string::npos) << logged;
}

TEST_F(VpnSequence, UnwritableHevConfigFailsTheStart) {
  const std::string yaml = JoinPath(JoinPath(TestRunnerFolder(), "runtime"), "hev_tunnel_config.yaml");
  fs::remove(yaml);
  fs::create_directory(yaml);  // a folder where the file should go cannot be opened for writing
  try {
    plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "hev-socks5-tunnel");
    ADD_FAILURE() << "the start did not fail";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Failed to write tunnel config");
  }
  fs::remove(yaml);
  EXPECT_EQ(Probe().TunnelProcess(), nullptr);
  EXPECT_TRUE(routes_.added.empty());
  plugin_->StopXray();
  EXPECT_EQ(plugin_->GetXrayStatus(), "stopped");
}

// Another copy of the core's output pipe (a program that inherited it, say) keeps the pipe open
// after the core has gone: the stop does not wait for it.
TEST_F(VpnSequence, StopEndsWhileAnotherCopyOfTheCoresOutputLives) {
  plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "hev-socks5-tunnel");
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Probe().CoreOutputWrite(), GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  plugin_->StopXray();
  EXPECT_EQ(plugin_->GetXrayStatus(), "stopped");
  EXPECT_FALSE(Probe().CoreMonitorJoinable());
  CloseHandle(copy);
}

TEST_F(VpnSequence, NeverEndingTunnelIsTerminatedAtStop) {
  ScopedEnv behaviour("QUORVEL_STANDIN_HEV_SOCKS5_TUNNEL", "hang");
  plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "");
  const uint32_t tunnel = Probe().TunnelPid();
  plugin_->StopXray();
  EXPECT_TRUE(Ended(tunnel));
  EXPECT_EQ(plugin_->GetXrayStatus(), "stopped");
}

TEST_F(VpnSequence, TunnelThatEndsByItselfIsSeenByTheMonitor) {
  ScopedEnv behaviour("QUORVEL_STANDIN_HEV_SOCKS5_TUNNEL", "exit=1");
  plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "hev-socks5-tunnel");
  EXPECT_TRUE(WaitUntil([&] { return !Probe().TunnelRunning(); }));
  EXPECT_EQ(plugin_->GetXrayStatus(), "partial");
  plugin_->StopXray();
}

TEST_F(VpnSequence, DestroyingThePluginStopsTheChildren) {
  plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "sing-box");
  const uint32_t core = Probe().CorePid(), tunnel = Probe().TunnelPid();
  plugin_.reset();
  EXPECT_TRUE(Ended(core));
  EXPECT_TRUE(Ended(tunnel));
  EXPECT_EQ(routes_.removed, std::vector<std::string>{"10.9.8.7"});
}

TEST_F(VpnSequence, StopWithoutStartOnlyResetsState) {
  Probe().SetBypassApi(5, "");
  plugin_->StopXray();
  EXPECT_EQ(Probe().BypassApiPort(), 0);
  EXPECT_TRUE(routes_.removed.empty());
  EXPECT_EQ(routes_.bypass_removals, 1);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

using toolkit::EncodableMap;
using toolkit::EncodableValue;

TEST_F(VpnSequence, SingBoxThatEndsAtOnceFailsAfterThreeAttempts) {
  ScopedEnv behaviour("QUORVEL_STANDIN_SING_BOX", "exit=3");
  // A loaded machine may take longer than the product's 2 s to start a program at all; with a
  // wide window each attempt is judged by the stand-in's own exit, which comes at once.
  Probe().Seams().sing_box_settle = Millis(60000);
  try {
    plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "sing-box");
    ADD_FAILURE() << "the start did not fail";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Sing-box tunnel process exited immediately");
  }
  EXPECT_EQ(clock_.slept, Millis(2000));
  EXPECT_EQ(plugin_->GetXrayStatus(), "partial");  // the core runs on until the next stop
  plugin_->StopXray();
  EXPECT_EQ(plugin_->GetXrayStatus(), "stopped");
}

// A new core that ends at once on every switch attempt ends at once in the full restart too: that
// start fails as refused and leaves nothing running.
TEST_F(VpnSequence, SwitchFallsBackToRestartWhenTheNewCoreEnds) {
  plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "hev-socks5-tunnel");
  const uint32_t tunnel = Probe().TunnelPid();
  // A loaded machine may take longer than the product's 400 ms to start a core at all; with a
  // wide window each attempt is judged by the core's own exit, which comes at once.
  Probe().Seams().switch_liveness_wait = Millis(60000);
  Probe().Seams().core_settle = Millis(60000);
  {
    ScopedEnv behaviour("QUORVEL_STANDIN_XRAY", "exit=1");
    try {
      plugin_->StartXray(R"({"server":"10.9.8.6"})", "B", "hev-socks5-tunnel");
      ADD_FAILURE() << "the start did not fail";
    } catch (const StartFailure& failure) {
      EXPECT_STREQ(failure.code(), "CORE_REFUSED_CONFIG");
      EXPECT_STREQ(failure.what(), "Xray core exited right after start with code 1");
    }
  }
  EXPECT_EQ(clock_.slept, Millis(3000));
  EXPECT_TRUE(Ended(tunnel));
  EXPECT_NE(Probe().TunnelPid(), tunnel);
  EXPECT_TRUE(Ended(Probe().TunnelPid()));
  EXPECT_EQ(routes_.added.size(), 1u) << "no route into a core that ended";
  EXPECT_EQ(plugin_->GetXrayStatus(), "stopped");
  plugin_->StopXray();
}

// The tunnel program that ends with the code Windows uses for "still running" has ended all the
// same: its monitor waits on the process, not on its exit code.
TEST_F(VpnSequence, ATunnelThatEndsWithTheStillActiveCodeIsSeenToEnd) {
  ScopedEnv behaviour("QUORVEL_STANDIN_HEV_SOCKS5_TUNNEL", "exit=259");
  plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "hev-socks5-tunnel");
  ASSERT_TRUE(Ended(Probe().TunnelPid()));
  EXPECT_TRUE(WaitUntil([&] { return !Probe().TunnelRunning(); }, 20000)) << "the monitor never saw the end";
  EXPECT_EQ(plugin_->GetXrayStatus(), "partial");
  plugin_->StopXray();
  EXPECT_FALSE(Probe().TunnelMonitorJoinable());
}

TEST_F(VpnSequence, OverlappingStartAndStopDoNotMix) {
  std::thread start([&] { plugin_->StartXray(R"({"server":"10.9.8.7"})", "A", "hev-socks5-tunnel"); });
  std::thread stop([&] { plugin_->StopXray(); });
  start.join();
  stop.join();
  plugin_->StopXray();
  EXPECT_EQ(plugin_->GetXrayStatus(), "stopped");
  EXPECT_EQ(Probe().CoreProcess(), nullptr);
  EXPECT_EQ(Probe().TunnelProcess(), nullptr);
  EXPECT_EQ(Probe().CoreOutputRead(), nullptr);
}

testing::Answer Call(XrayClientPlugin& plugin, const std::string& method, EncodableValue args) {
  testing::AnswerBox box;
  plugin.HandleMethodCall(toolkit::MethodCall(method, std::make_unique<EncodableValue>(std::move(args))),
                          box.Result());
  return box.Wait();
}

TEST_F(VpnSequence, ChannelStartsTestsAndStops) {
  EncodableMap start{{EncodableValue("config"), EncodableValue(R"({"server":"10.9.8.7"})")},
                     {EncodableValue("client"), EncodableValue("sing-box")}};
  testing::Answer answer = Call(*plugin_, "startXray", EncodableValue(start));
  ASSERT_EQ(answer.kind, testing::Answer::kSuccess) << answer.code << " " << answer.message;
  EXPECT_EQ(answer.value, EncodableValue(true));
  EXPECT_EQ(Call(*plugin_, "getXrayStatus", EncodableValue()).value, EncodableValue("running"));

  EncodableMap test{{EncodableValue("config"), EncodableValue("{}")}};
  EXPECT_EQ(Call(*plugin_, "testConfig", EncodableValue(test)).value, EncodableValue(true));
  {
    ScopedEnv refused("QUORVEL_STANDIN_XRAY_TEST", "exit=1");
    EXPECT_EQ(Call(*plugin_, "testConfig", EncodableValue(test)).value, EncodableValue(false));
  }

  answer = Call(*plugin_, "stopXray", EncodableValue());
  EXPECT_EQ(answer.value, EncodableValue(true));
  EXPECT_EQ(Call(*plugin_, "getXrayStatus", EncodableValue()).value, EncodableValue("stopped"));

  routes_.add_result = false;
  answer = Call(*plugin_, "startXray", EncodableValue(start));
  EXPECT_EQ(answer.kind, testing::Answer::kError);
  EXPECT_EQ(answer.code, "TUNNEL_FAILED");
  EXPECT_EQ(Call(*plugin_, "getXrayStatus", EncodableValue()).value, EncodableValue("stopped"));
}

// A start that fails says why in its error code, so that the application can tell the user; what
// it started is stopped, except a core whose tunnel program failed (the next stop ends it).
TEST_F(VpnSequence, AFailedStartAnswersTheCodeOfItsReason) {
  // A loaded machine may be slow to start a program at all: a child that is to end at once is
  // given a wide window, so that it is judged by its own exit.
  const Millis wide{60000}, usual{2000};
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* core_steps;
    Millis core_settle;
    const char* sing_box_steps;
    Millis sing_box_settle;
    const char* code;
    const char* message;
    const char* status;
  };
  const std::vector<Case> cases = {
      {"no network", [this] { routes_.has_network = false; }, "hang", usual, "close,console", usual, "NO_NETWORK",
       "No network to connect through", "stopped"},
      {"the core refuses its document", [] {}, "exit=23", wide, "close,console", usual, "CORE_REFUSED_CONFIG",
       "Xray core exited right after start with code 23", "stopped"},
      {"the tunnel program ends at once", [] {}, "hang", usual, "exit=3", wide, "TUNNEL_FAILED",
       "Sing-box tunnel process exited immediately", "partial"},
      {"no route through the tunnel", [this] { routes_.add_result = false; }, "hang", usual, "close,console", usual,
       "TUNNEL_FAILED", "Failed to route traffic through the tunnel", "stopped"},
  };
  EncodableMap start{{EncodableValue("config"), EncodableValue(R"({"server":"10.9.8.7"})")},
                     {EncodableValue("client"), EncodableValue("sing-box")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    routes_.has_network = true;
    routes_.add_result = true;
    c.arrange();
    Probe().Seams().core_settle = c.core_settle;
    Probe().Seams().sing_box_settle = c.sing_box_settle;
    ScopedEnv core("QUORVEL_STANDIN_XRAY", c.core_steps);
    ScopedEnv sing_box("QUORVEL_STANDIN_SING_BOX", c.sing_box_steps);
    const testing::Answer answer = Call(*plugin_, "startXray", EncodableValue(start));
    EXPECT_EQ(answer.kind, testing::Answer::kError);
    EXPECT_EQ(answer.code, c.code);
    EXPECT_EQ(answer.message, c.message);
    EXPECT_EQ(Call(*plugin_, "getXrayStatus", EncodableValue()).value, EncodableValue(c.status));
    EXPECT_EQ(Call(*plugin_, "stopXray", EncodableValue()).kind, testing::Answer::kSuccess);
    EXPECT_EQ(Probe().CoreProcess(), nullptr);
    EXPECT_EQ(Probe().TunnelProcess(), nullptr);
  }
  EXPECT_EQ(routes_.added.size(), 1u) << "only the start whose routes failed reached them";
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST_F(VpnSequence, AlternatingChannelCallsEndAsTheLastCallAsked) {
  EncodableMap start{{EncodableValue("config"), EncodableValue(R"({"server":"10.9.8.7"})")},
                     {EncodableValue("client"), EncodableValue("hev-socks5-tunnel")}};
  std::vector<std::unique_ptr<testing::AnswerBox>> boxes;
  for (int i = 0; i < 6; ++i) {
    boxes.push_back(std::make_unique<testing::AnswerBox>());
    const bool starting = i % 2 == 0;
    plugin_->HandleMethodCall(
        toolkit::MethodCall(starting ? "startXray" : "stopXray",
                            std::make_unique<EncodableValue>(starting ? EncodableValue(start) : EncodableValue())),
        boxes.back()->Result());
  }
  for (auto& box : boxes) {
    const testing::Answer answer = box->Wait();
    EXPECT_EQ(answer.kind, testing::Answer::kSuccess) << answer.code << " " << answer.message;
  }
  EXPECT_EQ(plugin_->GetXrayStatus(), "stopped");
  EXPECT_EQ(Probe().CoreProcess(), nullptr);
  EXPECT_EQ(Probe().TunnelProcess(), nullptr);
  EXPECT_EQ(routes_.added.size(), 3u);
  EXPECT_TRUE(Ended(Probe().CorePid()));
  EXPECT_TRUE(Ended(Probe().TunnelPid()));
}

// Exit or the end of the session while a start waits for the tunnel's interface (Wine has none):
// the plugin goes without waiting that wait out, the start gives it up and answers.
TEST_F(VpnSequence, APluginThatGoesEndsAStartWaitingForTheTunnelInterface) {
  const std::string log_path = Logger::Instance().path();
  const size_t log_before = ReadFileBytes(log_path).size();
  testing::AnswerBox box;
  StartWaitingForTheTunnelInterface(box);
  if (HasFatalFailure() || IsSkipped()) return;
  plugin_.reset();
  EXPECT_EQ(box.Wait().kind, testing::Answer::kError);
  const std::string logged = ReadFileBytes(log_path).substr(log_before);
  EXPECT_NE(logged.find("Interface alias zelt no longer awaited: shutting down"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("Interface alias zelt not found within timeout"), std::string::npos);
}

// Exit or the end of the session while a start waits for the tunnel's interface: once the runner
// says the program ends, the start gives its wait up and answers, and the application's stop
// that queued behind it still runs.
TEST_F(VpnSequence, TheProgramsEndEndsAStartWaitingForTheTunnelInterface) {
  const std::string log_path = Logger::Instance().path();
  const size_t log_before = ReadFileBytes(log_path).size();
  testing::AnswerBox started;
  StartWaitingForTheTunnelInterface(started);
  if (HasFatalFailure() || IsSkipped()) return;
  plugin_->ProgramEnding();
  EXPECT_EQ(started.Wait().kind, testing::Answer::kError);
  testing::AnswerBox stopped;
  plugin_->HandleMethodCall(toolkit::MethodCall("stopXray", nullptr), stopped.Result());
  EXPECT_EQ(stopped.Wait().kind, testing::Answer::kSuccess);
  EXPECT_TRUE(Ended(Probe().CorePid()));
  EXPECT_TRUE(Ended(Probe().TunnelPid()));
  const std::string logged = ReadFileBytes(log_path).substr(log_before);
  EXPECT_NE(logged.find("Interface alias zelt no longer awaited: shutting down"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("Interface alias zelt not found within timeout"), std::string::npos);
}

}  // namespace
}  // namespace quorvel
