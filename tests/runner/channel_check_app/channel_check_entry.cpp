// The entry of a check library built from app.dll's own sources: in place of the application it
// proves, from inside the real runner, the channels to the native plugin and the close for good.
// Each step is a line "Channel check: ..." in the log beside the program and a "report" call on
// the channel "quorvel_check" (answered only where a test serves it). The variable
// QUORVEL_CHECK_ON_DETACH=hang makes it ignore the close for good.
#include <windows.h>

#include <memory>
#include <string>

#include "lib/ui/app/app_environment.h"
#include "lib/utils/log_service.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/async/combinators.h"
#include "toolkit/channels/method_channel.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/framework.h"

namespace app {
namespace {

using toolkit::EncodableValue;

// A return of 0 means the variable is unset or empty. The comparison is exact, so "Hang" does not
// count.
bool HangsOnDetach() {
  wchar_t mode[16] = {};
  return GetEnvironmentVariableW(L"QUORVEL_CHECK_ON_DETACH", mode, 16) > 0 && std::wstring(mode) == L"hang";
}

// Gives a short text for a step line. A map is described by its "type" entry, so {"type":
// "status"} gives "status", and one without that entry gives "map". Numbers and lists give just
// "value".
std::string Describe(const EncodableValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (const auto* map = std::get_if<toolkit::EncodableMap>(&value)) {
    auto type = map->find(EncodableValue("type"));
    return type == map->end() ? "map" : Describe(type->second);
  }
  return value.IsNull() ? "null" : "value";
}

class ChannelCheck : public toolkit::StatefulWidget {
 public:
  explicit ChannelCheck(AppEnvironment environment) : environment(std::move(environment)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
  AppEnvironment environment;
};

class ChannelCheckState : public toolkit::State<ChannelCheck>, public toolkit::WidgetsBindingObserver {
 public:
  // The channel must exist before the observer is added and the run begins, since both paths call
  // it. The run is not awaited because initState cannot suspend.
  void initState() override {
    channel_ = std::make_unique<PluginChannel>(widget().environment.messenger, "xray_client_windows",
                                               "xray_client_windows_events");
    toolkit::WidgetsBinding::instance().addObserver(this);
    toolkit::unawaited(run());
  }
  // The observer goes first, so no lifecycle change can reach a state that is being taken down.
  void dispose() override {
    toolkit::WidgetsBinding::instance().removeObserver(this);
    channel_->cancelEvents();
  }

  void didChangeAppLifecycleState(toolkit::AppLifecycleState state) override {
    if (state != toolkit::AppLifecycleState::detached) return;
    // Reported before the variable is read, so the step is visible even when the close is then
    // ignored.
    report("detached");
    if (!HangsOnDetach()) toolkit::unawaited(shutDown());
  }

  toolkit::WidgetRef build(toolkit::BuildContext&) override {
    return toolkit::ColoredBox(toolkit::Color(0xFFFFF6FB), nullptr);
  }

 private:
  toolkit::Future<void> run() {
    try {
      const toolkit::Future<void> opened = whileMounted(LogService::instance().init());
      co_await opened;
    } catch (...) {
      // The report channel still carries the steps.
    }
    report("started");
    // Listening starts before the status call, so events sent while that call is pending are
    // reported too.
    channel_->listenEvents([this](const EncodableValue& event) { report("event " + Describe(event)); },
                          [this] { report("listen answered"); });
    try {
      const toolkit::Future<EncodableValue> answer = whileMounted(channel_->invokeMethod("getXrayStatus"));
      const EncodableValue status = co_await answer;
      report("getXrayStatus answered " + Describe(status));
    } catch (...) {
      report("getXrayStatus failed: " + describeError(std::current_exception()));
    }
  }

  // Stops the core, closes the application, pauses and then ends the process with code 0. A failed
  // stop is only reported, so it does not keep the program open.
  toolkit::Future<void> shutDown() {
    try {
      const toolkit::Future<EncodableValue> answer = whileMounted(channel_->invokeMethod("stopXray"));
      const EncodableValue stopped = co_await answer;
      report("stopXray answered " + Describe(stopped));
    } catch (...) {
      report("stopXray failed: " + describeError(std::current_exception()));
    }
    widget().environment.closeApplication();
    // Reports do not wait for their log writes, so this pause is the time that pending ones have
    // left before the process ends.
    const toolkit::Future<void> paused = whileMounted(toolkit::delay(std::chrono::milliseconds(300)));
    co_await paused;
    widget().environment.exitProcess(0);
  }

  // Neither the log write nor the channel call is awaited, and no result handler is given, so a
  // step goes on even if nobody serves the channel.
  void report(const std::string& step) {
    toolkit::unawaited(LogService::instance().log("Channel check: " + step));
    toolkit::MethodChannel(widget().environment.messenger, "quorvel_check")
        .InvokeMethod("report", std::make_unique<EncodableValue>(step));
  }

  std::unique_ptr<PluginChannel> channel_;
};

// Defined here because make_unique needs the complete state class, which itself refers to the
// widget.
std::unique_ptr<toolkit::StateBase> ChannelCheck::createState() const { return std::make_unique<ChannelCheckState>(); }

}  // namespace

// Returns a finished future as soon as the widget is handed over; the binding keeps the
// application going from there.
toolkit::Future<void> main(AppEnvironment environment) {
  toolkit::WidgetsBinding::instance().runApp(std::make_shared<ChannelCheck>(std::move(environment)));
  return toolkit::Future<void>::value();
}

}  // namespace app
