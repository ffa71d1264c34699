/*
 * Connects the application's method channel to a VpnSession and to the stored tunnel settings.
 * HandleMethodCall looks the method name up in one static table; most handlers answer on the
 * calling thread, while start, stop and configuration test go through StartWorker to a worker.
 * Starts and stops carry a turn taken as the call arrives, tests carry none. Worker bodies hold a
 * plain reference to the plugin, so the destructor waits for the workers before it stops Xray.
 */
#include "plugin/xray_client_plugin.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "base/xray_channel_methods.h"
#include "native/constants.h"
#include "plugin/channel_answers.h"
#include "plugin/channel_arguments.h"
#include "plugin/logger.h"
#include "plugin/process_list.h"
#include "plugin/start_failure.h"
#include "plugin/tun_settings.h"
#include "plugin/vpn_session.h"
#include "toolkit/channels/method_channel.h"
#include "toolkit/channels/standard_codec.h"

namespace quorvel {
using toolkit::EncodableMap;
using toolkit::EncodableValue;
using toolkit::MethodCall;
using toolkit::MethodResult;

namespace {

Logger& Log() { return Logger::Instance(); }

// An exception_ptr can only be inspected by throwing it again; anything not derived from
// std::exception has no text to offer and becomes "unknown error".
std::string WhatOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// The code a failure is answered with: a start's own reason, else `fallback`.
const char* CodeOf(std::exception_ptr failure, const char* fallback) {
  try {
    std::rethrow_exception(failure);
  } catch (const StartFailure& reason) {
    return reason.code();
  } catch (...) {
    return fallback;
  }
}

// Runs a method whose failures answer `code` (or the reason a StartFailure names) with their
// text: logs "<operation> failed: <what>".
template <typename Work>
void Guarded(MethodResult& result, const char* operation, const char* code, Work work) {
  std::exception_ptr failure;
  try {
    work();
    // A normal return answers nothing here: work must have given its own answer.
    return;
  } catch (...) {
    failure = std::current_exception();
  }
  const std::string what = WhatOf(failure);
  Log().Error(std::string(operation) + " failed: " + what);
  result.Error(CodeOf(failure, code), what);
}

// Runs a method without an error code: a failure is logged and `fallback` is answered.
template <typename Work>
void WithFallback(MethodResult& result, const char* operation, const EncodableValue& fallback, Work work) {
  // Unlike Guarded, the failure reaches the caller as a success carrying the fallback, so only the
  // log shows that something went wrong.
  std::exception_ptr failure;
  try {
    work();
    return;
  } catch (...) {
    failure = std::current_exception();
  }
  Log().Warn(std::string(operation) + " failed: " + WhatOf(failure));
  result.Success(fallback);
}

// The stored settings for a read method: a file that is there but cannot be read raises, since
// its defaults are not what the user stored.
TunSettings LoadStoredOrThrow() {
  std::optional<TunSettings> stored = LoadTunSettingsIfReadable();
  if (!stored) throw std::runtime_error(kSettingsUnreadable);
  return std::move(*stored);
}

void SaveOrThrow(const TunSettings& settings) {
  std::string error;
  // Turns the false return into an exception, so that Guarded answers with the text
  // SaveTunSettings filled in.
  if (!SaveTunSettings(settings, &error)) throw std::runtime_error(error);
}

// A set method: loads the stored settings, lets `change` apply the map argument, saves, answers
// true. Arguments that `change` refuses are answered with its refusal, and nothing is saved; so
// is a file that cannot be read.
template <typename Change>
void UpdateSettings(MethodResult& result, const char* method, const char* code, const EncodableMap* arguments,
                    Change change) {
  Guarded(result, method, code, [&] {
    // What a file that cannot be read holds is unknown: its defaults with one change would
    // replace the user's settings.
    TunSettings settings = LoadStoredOrThrow();
    // Checked after the load, so an unreadable file is reported first even when the arguments are
    // not a map. The return leaves only the lambda; Guarded then sees a normal end and adds no
    // second answer.
    if (arguments == nullptr) {
      result.Error("INVALID_ARGUMENTS", "Expected map");
      return;
    }
    // The change works on the local copy, so whatever it altered before refusing is dropped with
    // that copy and the stored file stays as it was.
    if (const std::optional<ArgumentRefusal> refusal = change(*arguments, settings)) {
      Log().Warn(std::string(method) + " refused: " + refusal->message);
      result.Error(refusal->code, refusal->message);
      return;
    }
    SaveOrThrow(settings);
    result.Success(true);
  });
}

}  // namespace

// Builds the plugin, points the method channel at it and hands it to the registrar. The handler
// and the returned pointer only borrow the plugin; after AddPlugin the registrar has the owning
// pointer.
XrayClientPlugin* XrayClientPlugin::RegisterWithRegistrar(toolkit::PluginRegistrar* registrar) {
  Log().Init(std::string());
  Log().Info("RegisterWithRegistrar called");
  auto channel = std::make_unique<toolkit::MethodChannel>(registrar->messenger(), kMethodChannelName,
                                                          &toolkit::StandardMethodCodec::GetInstance());
  auto plugin = std::make_unique<XrayClientPlugin>();
  channel->SetMethodCallHandler([plugin_pointer = plugin.get()](const MethodCall& call,
                                                                 std::unique_ptr<MethodResult> result) {
    plugin_pointer->HandleMethodCall(call, std::move(result));
  });
  auto events = std::make_unique<toolkit::EventChannel>(registrar->messenger(), kEventChannelName,
                                                        &toolkit::StandardMethodCodec::GetInstance());
  events->SetStreamHandler(std::make_unique<XrayStreamHandler>());
  // Taken before the move, because plugin is null afterwards.
  XrayClientPlugin* registered = plugin.get();
  registrar->AddPlugin(std::move(plugin));
  Log().Info("XrayClientPlugin registered with registrar");
  return registered;
}

// The session gets a callback that tells it when to give up: true once the program is ending or
// the workers are closed. It captures copies of the two pointers instead of this. Both members are
// read while session_ is being initialised, so the class must declare them before session_.
XrayClientPlugin::XrayClientPlugin()
    : session_(std::make_unique<VpnSession>(
          [workers = workers_, ending = program_ending_] { return ending->load() || !workers->open(); })) {
  Log().Debug("XrayClientPlugin constructor");
}

XrayClientPlugin::~XrayClientPlugin() {
  Log().Info("XrayClientPlugin destructor, stopping Xray if running");
  // Must come first: a worker may still be inside the session through its reference to this
  // plugin, and a start running beside the stop could leave Xray up.
  WaitForWorkers();
  // A destructor is noexcept by default, so an exception leaving it would end the whole program; a
  // failed stop is logged instead.
  try {
    StopXray();
  } catch (const std::exception& e) {
    Log().Error(std::string("StopXray failed: ") + e.what());
  }
}

void XrayClientPlugin::WaitForWorkers() {
  // The callback captures nothing, so it can be passed as a plain function pointer, and it touches
  // only the logger, not the plugin.
  workers_->closeAndWait(std::chrono::seconds(30), [] {
    Log().Warn("XrayClientPlugin: waiting for a running channel worker to end");
  });
}

void XrayClientPlugin::ProgramEnding() {
  // exchange returns the earlier value, so repeated calls log once. Nothing is stopped here; the
  // flag only makes the session's callback answer true from now on.
  if (!program_ending_->exchange(true)) Log().Info("XrayClientPlugin: the program is ending");
}

std::string XrayClientPlugin::GetXrayStatus() { return session_->Status(); }

void XrayClientPlugin::StartXray(const std::string& config, const std::string&, const std::string& client) {
  session_->Start(config, client);
}

void XrayClientPlugin::StopXray() { session_->Stop(); }

bool XrayClientPlugin::TestConfig(const std::string& config) { return session_->TestConfig(config); }

std::string XrayClientPlugin::GetActiveNetwork() { return session_->ActiveNetwork(); }

void XrayClientPlugin::AddBypassRoutes(const std::vector<std::string>& ips) { session_->AddBypassRoutes(ips); }

// A fixed text; xray.exe is not asked.
std::string XrayClientPlugin::GetVersion() { return "Xray Windows/1.0.0 with Tunnel"; }

namespace {

constexpr char kShuttingDown[] = "Plugin is shutting down";

// All that a worker needs, moved to the heap so that it outlasts the channel call which created
// it.
struct WorkerCapture {
  // A share of its own: the worker still uses the turns after its body is done, when the plugin
  // may already be on its way out.
  std::shared_ptr<toolkit::ThreadTurns> turns;
  std::optional<uint64_t> turn;  // a start or stop; none for a configuration test
  const char* error_code;
  std::unique_ptr<MethodResult> result;
  std::function<void(MethodResult&)> body;
};

// Touches the plugin (through body) only once its turn came, or as a counted test, before the
// plugin began to go; otherwise it answers that the plugin is going.
void RunWorker(WorkerCapture* raw) {
  // Takes ownership at once, so the capture is freed on every way out of the worker.
  std::unique_ptr<WorkerCapture> capture(raw);
  // Copied out because the capture is destroyed before the turn is ended below.
  const std::shared_ptr<toolkit::ThreadTurns> turns = capture->turns;
  const std::optional<uint64_t> turn = capture->turn;
  // A start or stop waits for its place here, while a test is only counted; either can still be
  // refused if closing began after StartWorker let the call in.
  const bool admitted = turn ? turns->awaitTurn(*turn) : turns->tryBegin();
  if (admitted) {
    capture->body(*capture->result);
  } else {
    Log().Warn(std::string("Call refused during shutdown, answering ") + capture->error_code);
    capture->result->Error(capture->error_code, kShuttingDown);
  }
  // Destroys the body and the result while the turn or count is still held. Once that is given
  // back, the waiting destructor may go on, and nothing here may refer to the plugin any more.
  capture.reset();
  // A turn is given back even when it was refused, because it was taken in StartWorker. A refused
  // test was never counted, so calling end for it would upset the count.
  if (turn) {
    turns->endTurn(*turn);
  } else if (admitted) {
    turns->end();
  }
}

}  // namespace

// Answers through the result in every case: here when the call is refused or no thread can be
// started, otherwise on the worker.
void XrayClientPlugin::StartWorker(WorkerKind kind, const char* error_code, std::unique_ptr<MethodResult> result,
                                   std::function<void(MethodResult&)> body) {
  std::optional<uint64_t> turn;
  // Only a sequence takes a turn, and it does so here, on the calling thread, so that arrival
  // order counts and not the order in which threads start. For a test the turn stays empty and
  // this is just an early look; RunWorker decides again.
  const bool open = kind == WorkerKind::kSequence ? (turn = workers_->takeTurn()).has_value() : workers_->open();
  if (!open) {
    Log().Warn(std::string("Call refused during shutdown, answering ") + error_code);
    result->Error(error_code, kShuttingDown);
    return;
  }
  auto capture = std::make_unique<WorkerCapture>(
      WorkerCapture{workers_, turn, error_code, std::move(result), std::move(body)});
  try {
    // A raw pointer keeps the lambda copyable, which a captured unique_ptr would not.
    launch_worker_([raw = capture.get()] { RunWorker(raw); });
    // Released only after the launch succeeded: if it throws, the capture still owns the result,
    // and the handler below can answer with it.
    capture.release();  // the worker owns it now
  } catch (const std::exception& e) {
    // No worker will run to end this turn, so it is ended here; later starts and stops would
    // otherwise wait behind it.
    if (turn) workers_->endTurn(*turn);
    const std::string what = std::string("Failed to start worker thread: ") + e.what();
    Log().Error(what);
    capture->result->Error(error_code, what);
  }
}

namespace {

// Null when the call has no arguments or they are something other than a map; callers must check.
const EncodableMap* MapArguments(const MethodCall& call) { return std::get_if<EncodableMap>(call.arguments()); }

// Empty both when the arguments are not a map and when GetStringArg finds no "config" in them, so
// the handlers need a single check.
std::optional<std::string> ConfigArgument(const MethodCall& call) {
  const EncodableMap* arguments = MapArguments(call);
  return arguments ? GetStringArg(*arguments, "config") : std::nullopt;
}

}  // namespace

const XrayClientPlugin::MethodTable& XrayClientPlugin::Methods() {
  using Result = std::unique_ptr<MethodResult>;
  namespace method = xray_method;
  // Built once, on the first call. The handlers capture nothing and get the plugin as a parameter,
  // so the one table serves whichever instance is called; being written inside a member function,
  // they may also use its private members.
  static const MethodTable table{
      {method::kStartXray,
       [](XrayClientPlugin& plugin, const MethodCall& call, Result result) {
         const auto config = ConfigArgument(call);
         if (!config) {
           Log().Warn("startXray called with invalid arguments");
           result->Error("INVALID_ARGUMENTS", "Missing config");
           return;
         }
         // Dereferenced without a check: a config was found, so the arguments are a map.
         const EncodableMap& arguments = *MapArguments(call);
         const std::string remark = GetStringArg(arguments, "remark").value_or("Xray Connection");
         const std::string client = GetStringArg(arguments, "client").value_or("hev-socks5-tunnel");
         Log().Info("Starting Xray (async), remark=" + remark + ", client=" + client);
         plugin.StartWorker(WorkerKind::kSequence, xray_start_error::kStartFailed, std::move(result),
                            [&plugin, config = *config, remark, client](MethodResult& answer) {
                              // What failed is told by the code: the application names the reason.
                              Guarded(answer, "StartXray", xray_start_error::kStartFailed, [&] {
                                plugin.StartXray(config, remark, client);
                                // Reached only when StartXray returned without raising; otherwise
                                // Guarded answers with the reason a StartFailure names, or with
                                // kStartFailed.
                                answer.Success(true);
                                Log().Info("StartXray succeeded");
                              });
                            });
       }},
      {method::kStopXray,
       [](XrayClientPlugin& plugin, const MethodCall&, Result result) {
         Log().Info("stopXray called (async)");
         // Shares the line with the starts: if a start took turn 0 and this stop turn 1, the stop
         // waits until the start has ended and then undoes it.
         plugin.StartWorker(WorkerKind::kSequence, "STOP_FAILED", std::move(result), [&plugin](MethodResult& answer) {
           Guarded(answer, "StopXray", "STOP_FAILED", [&] {
             plugin.StopXray();
             answer.Success(true);
             Log().Info("StopXray succeeded");
           });
         });
       }},
      {method::kGetXrayStatus,
       [](XrayClientPlugin& plugin, const MethodCall&, Result result) {
         // Answered directly and without a turn, so the status can be asked for while a start or
         // stop is still running.
         Guarded(*result, "GetXrayStatus", "STATUS_ERROR", [&] {
           const std::string status = plugin.GetXrayStatus();
           Log().Info("getXrayStatus -> " + status);
           result->Success(status);
         });
       }},
      {method::kGetActiveNetwork,
       [](XrayClientPlugin& plugin, const MethodCall&, Result result) {
         WithFallback(*result, "getActiveNetwork", std::string(), [&] { result->Success(plugin.GetActiveNetwork()); });
       }},
      {method::kGetBypassApi,
       [](XrayClientPlugin& plugin, const MethodCall&, Result result) {
         // No address is an ordinary state and not an error: it is answered as a success without a
         // value.
         const std::optional<BypassApiAddress> address = plugin.session_->BypassApi();
         if (!address) {
           result->Success();
         } else {
           EncodableMap api;
           api.insert_or_assign(EncodableValue("port"), EncodableValue(address->port));
           api.insert_or_assign(EncodableValue("secret"), EncodableValue(address->secret));
           result->Success(api);
         }
       }},
      {method::kAddBypassRoutes,
       [](XrayClientPlugin& plugin, const MethodCall& call, Result result) {
         // Answers true even when adding the routes raised, so the caller cannot learn of a
         // failure from the answer.
         WithFallback(*result, "addBypassRoutes", true, [&] {
           plugin.AddBypassRoutes(BypassAddressTexts(*call.arguments()));
           result->Success(true);
         });
       }},
      {method::kTestConfig,
       [](XrayClientPlugin& plugin, const MethodCall& call, Result result) {
         const auto config = ConfigArgument(call);
         if (!config) {
           Log().Warn("testConfig called with invalid arguments");
           result->Error("INVALID_ARGUMENTS", "Missing config");
           return;
         }
         Log().Info("testConfig invoked (async)");
         // Takes no turn, so a test neither waits for a running start or stop nor holds one up.
         plugin.StartWorker(WorkerKind::kTest, "TEST_FAILED", std::move(result),
                            [&plugin, config = *config](MethodResult& answer) {
                              Guarded(answer, "TestConfig", "TEST_FAILED", [&] {
                                const bool accepted = plugin.TestConfig(config);
                                // A rejected config is a successful answer of false. TEST_FAILED
                                // is kept for tests that raised, were refused during shutdown or
                                // got no thread.
                                answer.Success(accepted);
                                Log().Info(std::string("testConfig result: ") + (accepted ? "OK" : "FAIL"));
                              });
                            });
       }},
      {method::kPingConfig,
       [](XrayClientPlugin&, const MethodCall&, Result result) {
         Log().Warn(
             "pingConfig is not implemented natively on Windows; the caller falls back to its own measurement");
         result->NotImplemented();
       }},
      {method::kGetTunSettings,
       [](XrayClientPlugin&, const MethodCall&, Result result) {
         Guarded(*result, "getTunSettings", "TUN_ERROR",
                 [&] { result->Success(TunSettingsAnswer(LoadStoredOrThrow())); });
       }},
      {method::kSetTunSettings,
       [](XrayClientPlugin&, const MethodCall& call, Result result) {
         UpdateSettings(*result, "setTunSettings", "TUN_ERROR", MapArguments(call),
                        [](const EncodableMap& args, TunSettings& settings) {
                          return ApplyTunSettingsArguments(args, &settings);
                        });
       }},
      {method::kGetProcessRouting,
       [](XrayClientPlugin&, const MethodCall&, Result result) {
         Guarded(*result, "getProcessRouting", "PROCESS_ROUTING_ERROR",
                 [&] { result->Success(ProcessRoutingAnswer(LoadStoredOrThrow())); });
       }},
      {method::kSetProcessRouting,
       [](XrayClientPlugin&, const MethodCall& call, Result result) {
         UpdateSettings(*result, "setProcessRouting", "PROCESS_ROUTING_ERROR", MapArguments(call),
                        [](const EncodableMap& args, TunSettings& settings) {
                          // Replaces the process rules as a whole, while the other settings keep
                          // the values just loaded from the file.
                          settings.processRouting = ProcessRulesFromArguments(args);
                          // An empty refusal means accepted, so UpdateSettings goes on to save.
                          return std::optional<ArgumentRefusal>();
                        });
       }},
      {method::kGetSiteRouting,
       [](XrayClientPlugin&, const MethodCall&, Result result) {
         Guarded(*result, "getSiteRouting", "SITE_ROUTING_ERROR",
                 [&] { result->Success(SiteRoutingAnswer(LoadStoredOrThrow())); });
       }},
      {method::kSetSiteRouting,
       [](XrayClientPlugin&, const MethodCall& call, Result result) {
         UpdateSettings(*result, "setSiteRouting", "SITE_ROUTING_ERROR", MapArguments(call),
                        [](const EncodableMap& args, TunSettings& settings) {
                          // Same pattern as for the process rules: only the site rules are
                          // replaced, and the rest is written back as loaded.
                          settings.siteRouting = SiteRulesFromArguments(args);
                          return std::optional<ArgumentRefusal>();
                        });
       }},
      {method::kPickExePath,
       [](XrayClientPlugin&, const MethodCall&, Result result) {
         Guarded(*result, "pickExePath", "PICK_EXE_ERROR", [&] {
           const std::string path = PickExePath();
           // An empty path is answered as an empty value, so the application need not treat an
           // empty text as a path.
           result->Success(path.empty() ? EncodableValue() : EncodableValue(path));
         });
       }},
      {method::kGetRunningProcessesWithIcons,
       [](XrayClientPlugin&, const MethodCall&, Result result) {
         Guarded(*result, "getRunningProcessesWithIcons", "PROCESS_ICON_ERROR",
                 [&] { result->Success(ProcessRowsAnswer(CollectRunningProcessesWithIcons())); });
       }},
      {method::kListWindowsProcesses,
       [](XrayClientPlugin&, const MethodCall&, Result result) {
         Guarded(*result, "listWindowsProcesses", "PROCESS_LIST_ERROR",
                 [&] { result->Success(ListWindowsProcesses()); });
       }},
      {method::kGetProcessIcon,
       [](XrayClientPlugin&, const MethodCall& call, Result result) {
         const EncodableMap* arguments = MapArguments(call);
         const auto path = arguments ? GetStringArg(*arguments, "path") : std::nullopt;
         // A missing or empty path gets an empty success and not INVALID_ARGUMENTS: for the caller
         // it is the same as a file without an icon.
         if (!path || path->empty()) {
           result->Success();
           return;
         }
         WithFallback(*result, "getProcessIcon", EncodableValue(), [&] {
           std::vector<uint8_t> png = GetFileIconPng(WidePathFromUtf8(*path));
           // The emptiness test is evaluated before the move, so png is still intact when it is
           // checked; the move spares a copy of the image bytes.
           result->Success(png.empty() ? EncodableValue() : EncodableValue(std::move(png)));
         });
       }},
      {method::kGetStats,
       [](XrayClientPlugin&, const MethodCall&, Result result) {
         Guarded(*result, "GetStats", "STATS_ERROR", [&] {
           Log().Debug("getStats invoked");
           result->Success(GetStats());
         });
       }},
      {method::kGetVersion,
       [](XrayClientPlugin&, const MethodCall&, Result result) {
         Guarded(*result, "GetVersion", "VERSION_ERROR", [&] {
           const std::string version = GetVersion();
           Log().Info("getVersion -> " + version);
           result->Success(version);
         });
       }},
  };
  return table;
}

// The name must match a table key exactly; an unknown one is logged and answered as not
// implemented.
void XrayClientPlugin::HandleMethodCall(const MethodCall& call, std::unique_ptr<MethodResult> result) {
  const std::string& method = call.method_name();
  Log().Info("HandleMethodCall: " + method);
  const MethodTable& methods = Methods();
  const auto handler = methods.find(method);
  if (handler == methods.end()) {
    Log().Warn("NotImplemented method: " + method);
    result->NotImplemented();
    return;
  }
  // The result is moved away here, so this method must not use it afterwards; from now on the
  // handler owes the answer.
  handler->second(*this, call, std::move(result));
}

std::optional<toolkit::StreamHandlerError> XrayStreamHandler::OnListen(const EncodableValue*,
                                                                      std::unique_ptr<toolkit::EventSink> events) {
  // Keeps the sink for as long as the stream is listened to; a second listen replaces the earlier
  // one. The empty return value reports no error.
  sink_ = std::move(events);
  Log().Info("Event stream listened");
  return std::nullopt;
}

std::optional<toolkit::StreamHandlerError> XrayStreamHandler::OnCancel(const EncodableValue*) {
  // Lets go of the sink, so sink_ is null until the next listen and must be checked before use.
  sink_.reset();
  Log().Info("Event stream cancelled");
  return std::nullopt;
}

}  // namespace quorvel
