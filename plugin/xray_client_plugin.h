// XrayClientPlugin: the native VPN plugin object behind the method channel "xray_client_windows".
// It answers the channel's calls through a table of handlers by method name, runs the long ones
// on workers, and leaves the VPN itself to its VpnSession (plugin/vpn_session.h).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/async/detached_thread.h"
#include "toolkit/async/thread_turns.h"
#include "toolkit/channels/event_channel.h"
#include "toolkit/channels/method_call.h"
#include "toolkit/channels/method_result.h"
#include "toolkit/channels/plugin_registrar.h"

namespace quorvel {

class VpnSession;

class XrayClientPlugin : public toolkit::Plugin {
 public:
  // Opens the logger and both channels on the registrar's messenger and hands the plugin over;
  // the plugin lives as long as the registrar's engine.
  static XrayClientPlugin* RegisterWithRegistrar(toolkit::PluginRegistrar* registrar);

  XrayClientPlugin();
  // Refuses channel work that has not begun, waits for the work that has, then runs StopXray.
  // No worker touches the plugin after this returns.
  ~XrayClientPlugin() override;
  XrayClientPlugin(const XrayClientPlugin&) = delete;
  XrayClientPlugin& operator=(const XrayClientPlugin&) = delete;

  // Refuses channel work that has not begun and waits for the work that has. The destructor
  // calls it first; a subclass that stands in for operations calls it in its own.
  void WaitForWorkers();

  // The program is about to end (Exit, the end of the session): a start under way gives up its
  // long waits, as when the plugin goes. Calls are still taken, so the application's stop runs.
  void ProgramEnding();

  // Answers every call exactly once; "startXray", "stopXray" and "testConfig" on a worker thread.
  // Starts and stops run one at a time, in the order their calls arrived.
  void HandleMethodCall(const toolkit::MethodCall& call, std::unique_ptr<toolkit::MethodResult> result);

  // "running", "partial" or "stopped".
  std::string GetXrayStatus();
  static std::string GetVersion();

  // ---- What the channel calls, forwarded to the session ----
  // Each raises std::runtime_error with a short English text on failure; the channel answers
  // "START_FAILED", "STOP_FAILED" or "TEST_FAILED" with that text. They are virtual so that
  // channel tests can stand in for them.
  virtual void StartXray(const std::string& config, const std::string& remark, const std::string& client);
  virtual void StopXray();
  virtual bool TestConfig(const std::string& config);
  // The "getActiveNetwork" answer: "<if index>|<IPv4>|<next hop>", or "" without a usable route.
  virtual std::string GetActiveNetwork();
  // "addBypassRoutes": every dotted IPv4 text of the call's "ips" list (other items already left
  // out); unparsable texts are skipped.
  virtual void AddBypassRoutes(const std::vector<std::string>& ips);

 private:
  // The channel's methods by name; each handler answers its call exactly once.
  using MethodHandler = void (*)(XrayClientPlugin&, const toolkit::MethodCall&, std::unique_ptr<toolkit::MethodResult>);
  using MethodTable = std::unordered_map<std::string_view, MethodHandler>;
  static const MethodTable& Methods();

  enum class WorkerKind { kSequence, kTest };
  // Runs `body` on a detached worker that owns the call's answer; a sequence waits for the
  // sequences of earlier calls. During teardown, or when no thread can be started, the call is
  // answered with `error_code`.
  void StartWorker(WorkerKind kind, const char* error_code, std::unique_ptr<toolkit::MethodResult> result,
                   std::function<void(toolkit::MethodResult&)> body);

  friend class XrayClientPluginProbe;

  // Starts one detached channel worker; may throw when no thread can be made (tests replace it).
  std::function<void(std::function<void()>)> launch_worker_ = [](std::function<void()> work) {
    toolkit::startDetachedThread(std::move(work));
  };
  std::shared_ptr<toolkit::ThreadTurns> workers_ = std::make_shared<toolkit::ThreadTurns>();
  std::shared_ptr<std::atomic<bool>> program_ending_ = std::make_shared<std::atomic<bool>>(false);
  // Gone before the workers' turns, which it asks whether the plugin goes.
  std::unique_ptr<VpnSession> session_;
};

// The event channel's handler: keeps the listener's sink; nothing is ever sent on it.
class XrayStreamHandler : public toolkit::StreamHandler {
 public:
  std::optional<toolkit::StreamHandlerError> OnListen(const toolkit::EncodableValue* arguments,
                                                      std::unique_ptr<toolkit::EventSink> events) override;
  std::optional<toolkit::StreamHandlerError> OnCancel(const toolkit::EncodableValue* arguments) override;
  bool listening() const { return sink_ != nullptr; }

 private:
  std::unique_ptr<toolkit::EventSink> sink_;
};

}  // namespace quorvel
