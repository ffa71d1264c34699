/*
 * Runs the VPN connection on Windows: it starts and stops the core through the plugin, watches it
 * while it is up and tries to bring it back when traffic stops. connect starts the core and then a
 * periodic watchdog; a check that finds the connection lost stops the watchdog and enters a
 * recovery loop, which ends in a new watchdog or in a disconnect with an error. connect and
 * disconnect raise generation_, and work resuming after a wait compares the number it began with
 * to learn whether it was overtaken. Plugin starts and stops share one queue.
 */
#include "lib/engine/windows_xray_service.h"

#include <chrono>
#include <stdexcept>

#include "lib/engine/config_redaction.h"
#include "lib/engine/xray_config_patches.h"
#include "lib/utils/app_log.h"
#include "native/constants.h"
#include "toolkit/async/clock.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

constexpr toolkit::Duration kWatchdogPeriod = 3s;
constexpr toolkit::Duration kRecoveryLimit = 40s;
// This and kRecoveryLimit count from the beginning of a recovery, kReconnectEvery from the last
// reconnect attempt.
constexpr toolkit::Duration kShowDownAfter = 6s;
constexpr toolkit::Duration kReconnectEvery = 8s;
constexpr toolkit::Duration kRecoveryPause = 1s;
constexpr toolkit::Duration kLatencyConnectTimeout = 3s;
constexpr int64_t kMaxLatencyMs = 60000;

// A failure whose text reads "Exception: <message>", as the screens show it.
class ServiceException : public std::runtime_error {
 public:
  explicit ServiceException(const std::string& message) : std::runtime_error("Exception: " + message) {}
};

// Monotonic time, so that setting the system clock neither cuts a recovery short nor prolongs it.
toolkit::TimePoint monotonicNow() { return toolkit::Clock::current().monotonic(); }

// The queue of starts and stops carries plugin answers.
toolkit::Future<EncodableValue> asAnswer(toolkit::Future<bool> flag) { co_return EncodableValue(co_await flag); }
toolkit::Future<EncodableValue> asAnswer(toolkit::Future<void> done) {
  co_await done;
  co_return EncodableValue();
}

}  // namespace

// The later members are built from channel_ and ports_, not from the parameters, which have been
// moved from by then. This needs channel_ to be declared before plugin_, and plugin_ and ports_
// before probe_ and bypass_.
WindowsXrayService::WindowsXrayService(std::shared_ptr<PluginChannel> channel, EnginePorts ports,
                                       WindowsXrayServiceOptions options)
    : channel_(std::move(channel)),
      plugin_(channel_),
      ports_(std::move(ports)),
      probe_(ports_.tcp, std::move(options.probe)),
      bypass_(plugin_, ports_.http, options.bypass) {}

WindowsXrayService::~WindowsXrayService() {
  // Ended first: the event handler holds a plain this and checks this lifetime's token before
  // using it.
  lifetime_.end();
  watchdog_.cancel();
  bypass_.stop();
  waits_.end();
}

toolkit::Future<void> WindowsXrayService::initializePlatform() {
  try {
    channel_->listenEvents([this, alive = lifetime_.token()](const EncodableValue& event) {
      if (alive.alive()) handleNativeEvent(event);
    });
    appLog("Windows Xray service initialized");
  } catch (...) {
    appLog("Windows Xray service init error: " + describeError(std::current_exception()));
  }
  co_return;
}

// An event counts only as a map with a text "type" and a text "data"; other shapes, and status
// words besides "running" and "stopped", are ignored without a log line. The event names no
// server, so the status takes the current one.
void WindowsXrayService::handleNativeEvent(const EncodableValue& event) {
  const auto* map = std::get_if<EncodableMap>(&event);
  if (map == nullptr) return;
  auto typeIt = map->find(EncodableValue("type"));
  if (typeIt == map->end()) return;
  const auto* type = std::get_if<std::string>(&typeIt->second);
  if (type == nullptr) return;
  auto dataIt = map->find(EncodableValue("data"));
  const std::string* data = dataIt == map->end() ? nullptr : std::get_if<std::string>(&dataIt->second);
  if (*type == "status" && data != nullptr) {
    if (*data == "running") updateConnectionStatus({ConnectionStatus::connected, currentConfig(), std::nullopt});
    if (*data == "stopped") updateConnectionStatus(ConnectionInfo::disconnected());
  } else if (*type == "error" && data != nullptr) {
    appLog("Xray error: " + *data);
    updateConnectionStatus({ConnectionStatus::error, currentConfig(), *data});
  }
}

toolkit::Future<EncodableValue> WindowsXrayService::serialized(std::function<toolkit::Future<EncodableValue>()> action) {
  return startsAndStops_.run(std::move(action));
}

toolkit::Future<bool> WindowsXrayService::connect(ProtocolConfigPtr config, ProxyClient client) {
  // Raised before anything else, so that a check or recovery still under way for the previous
  // connection gives up at its next comparison.
  const uint64_t generation = ++generation_;
  stopWatchdog();
  bypass_.stop();
  const bool started = co_await waits_.guard(start(config, client, false));
  // A disconnect or another connect while the start ran owns the connection now.
  if (!started || generation != generation_) co_return false;
  // Started only after the core is up; a check during the start would take a core not yet running
  // for a lost connection.
  startWatchdog(config, client);
  co_return true;
}

// The config may be null. The checks work without it, but recoverConnection then skips its loop
// and goes straight to disconnecting.
void WindowsXrayService::watchRunningConnection(ProtocolConfigPtr config, ProxyClient client) {
  appLog("Windows connection found running, watching it");
  startWatchdog(std::move(config), client);
}

// Shared by connect and by recovery, which passes silent: no connecting or error status is shown
// then, though success still is. The generation is read, not raised, so a restart during recovery
// belongs to the same connection.
toolkit::Future<bool> WindowsXrayService::start(ProtocolConfigPtr config, ProxyClient client, bool silent) {
  const uint64_t generation = generation_;
  std::exception_ptr failure;
  try {
    appLog("Windows connect requested: " + config->remark());
    if (!silent) updateConnectionStatus({ConnectionStatus::connecting, config, std::nullopt});
    std::optional<bool> disableAds = co_await waits_.guard(ports_.preferences->getBool(kDisableAdsKey));
    // A preference that was never stored counts as true.
    Json document = applyDisableAdsRule(config->toFullXrayConfig(), disableAds.value_or(true));
    if (!silent) appLog("Xray config: " + dumpCompact(redactCredentials(document)));
    // The call may wait its turn in the queue, so it owns copies of all it needs and refers
    // neither to this object nor to the coroutine's frame.
    auto call = [plugin = plugin_, text = dumpCompact(document), remark = config->remark(),
                 clientId = proxyClientId(client)] { return asAnswer(plugin.startXray(text, remark, clientId)); };
    EncodableValue answer = co_await waits_.guard(serialized(call));
    // Tested before the answer is looked at: once overtaken, not even a failed start may touch the
    // status, which belongs to the newer connect or disconnect.
    if (generation != generation_) co_return false;
    if (!std::get<bool>(answer)) {
      appLog("Failed to start Xray on Windows");
      throw ServiceException("Failed to start Xray");
    }
    appLog("Xray started successfully on Windows");
    updateConnectionStatus({ConnectionStatus::connected, config, std::nullopt});
    try {
      co_await waits_.guard(saveLastActiveConfigId(config->id()));
    } catch (const toolkit::CancelledException&) {
      // Leaves through the outer handler and so skips the bypass start, whereas an ordinary
      // storage failure is only logged and the start goes on.
      throw;
    } catch (...) {
      appLog("Storing the server connected failed: " + describeError(std::current_exception()));
    }
    if (generation != generation_) co_return false;
    // The VPN is up: a bypass that cannot start costs the direct flows only, not the connection.
    try {
      co_await waits_.guard(bypass_.start());
    } catch (const toolkit::CancelledException&) {
      throw;
    } catch (...) {
      appLog("Direct-flow bypass not started: " + describeError(std::current_exception()));
    }
    co_return generation == generation_;
  } catch (...) {
    failure = std::current_exception();
  }
  std::string text = describeError(failure);
  appLog("Windows connect error: " + text);
  // Recovery makes its own decision from the false result, and an overtaken start must not put its
  // error over the newer state.
  if (silent || generation != generation_) co_return false;
  updateConnectionStatus({ConnectionStatus::error, config, text, connectFailureOf(failure)});
  co_return false;
}

toolkit::Future<void> WindowsXrayService::disconnect() {
  ++generation_;
  stopWatchdog();
  bypass_.stop();
  // Shown at once, without waiting for the core to stop.
  updateConnectionStatus(ConnectionInfo::disconnected());
  std::exception_ptr failure;
  try {
    auto call = [plugin = plugin_] { return asAnswer(plugin.stopXray()); };
    co_await waits_.guard(serialized(call));
    appLog("Windows disconnect invoked");
    // Repeated because an event handled while the stop was waiting, such as "running", may have
    // changed the status again.
    updateConnectionStatus(ConnectionInfo::disconnected());
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed stop still shows as disconnected, but returns before the stored server id is removed.
  if (failure) {
    appLog("Windows disconnect failed: " + describeError(failure));
    updateConnectionStatus(ConnectionInfo::disconnected());
    co_return;
  }
  try {
    co_await waits_.guard(saveLastActiveConfigId(std::nullopt));
  } catch (const toolkit::CancelledException&) {
    throw;
  } catch (...) {
    appLog("Forgetting the server connected failed: " + describeError(std::current_exception()));
  }
}

toolkit::Future<ConnectionStatus> WindowsXrayService::getConnectionStatus() {
  try {
    const std::string status = co_await plugin_.getXrayStatus();
    co_return status == "running" ? ConnectionStatus::connected : ConnectionStatus::disconnected;
  } catch (...) {
    appLog("Reading the core's status failed, taken as stopped: " + describeError(std::current_exception()));
  }
  co_return ConnectionStatus::disconnected;
}

void WindowsXrayService::startWatchdog(ProtocolConfigPtr config, ProxyClient client) {
  watchdog_.cancel();
  // Forgotten so that the first check only records the network; comparing with one left from an
  // earlier connection would look like a change.
  lastNetwork_.reset();
  // Captured by value: a check begun for an older connection carries the old number and ends at
  // its first comparison.
  const uint64_t generation = generation_;
  watchdog_ = toolkit::Timer::periodic(kWatchdogPeriod, [this, config, client, generation] {
    toolkit::unawaited(checkConnection(config, client, generation));
  });
}

void WindowsXrayService::stopWatchdog() {
  watchdog_.cancel();
  watchdog_ = {};
}

toolkit::Future<void> WindowsXrayService::checkConnection(ProtocolConfigPtr config, ProxyClient client,
                                                          uint64_t generation) {
  // Ticks come every 3 seconds, while a slow probe or a whole recovery can last longer;
  // overlapping ticks return here.
  if (checking_) co_return;
  checking_ = true;
  std::exception_ptr failure;
  try {
    do {
      const std::string status = co_await waits_.guard(plugin_.getXrayStatus());
      if (generation != generation_) break;
      std::optional<std::string> reason;
      bool reconnectNow = false;
      if (status == "running") {
        const std::string network = co_await waits_.guard(plugin_.getActiveNetwork());
        if (generation != generation_) break;
        const bool hasNetwork = !network.empty();
        // Copied before lastNetwork_ is overwritten. An empty name is not stored, so "A", "", "A"
        // is no change while "A", "", "B" is one; during the gap the probe decides.
        auto previous = lastNetwork_;
        if (hasNetwork) lastNetwork_ = network;
        if (previous && hasNetwork && network != *previous) {
          reason = "network changed";
          reconnectNow = true;
        } else if (!co_await waits_.guard(probe_.probeTunnel())) {
          reason = "no answer through the VPN";
        }
      } else {
        reason = "status: " + status;
        // A stopped core or a changed network asks for a restart at once. A probe without an
        // answer does not: recovery first probes again, as the loss may be brief.
        reconnectNow = true;
      }
      if (!reason || generation != generation_) break;
      appLog("Windows connection lost (" + *reason + ")");
      // Recovery does its own probing, and starts a new watchdog if it succeeds.
      stopWatchdog();
      co_await waits_.guard(recoverConnection(config, client, generation, reconnectNow));
    } while (false);
  } catch (const toolkit::CancelledException&) {
    throw;  // the service is gone: nothing of it may be touched
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) appLog("Windows connection check failed: " + describeError(failure));
  // Reached after a break and after an ordinary failure alike; left set, it would make later ticks
  // return without checking.
  checking_ = false;
}

// Probes about once a second when answers come fast. With reconnectNow false, the loss is shown
// from 6 seconds on, the first restart comes at about 8 and, if probes still fail, the next at
// about 16. The times are tested only at the start of a pass, so a pass begun at 39 seconds runs
// to its end before the 40-second limit stops the loop.
toolkit::Future<void> WindowsXrayService::recoverConnection(ProtocolConfigPtr config, ProxyClient client,
                                                            uint64_t generation, bool reconnectNow) {
  const auto startedAt = monotonicNow();
  auto lastReconnect = startedAt;
  bool shown = false;
  // A connection found running at start has no known server to restart: it is only given up.
  while (config && generation == generation_) {
    const auto passTime = monotonicNow();
    if (passTime - startedAt >= kRecoveryLimit) break;
    if (!shown && passTime - startedAt >= kShowDownAfter) {
      appLog("Windows connection still down, showing it");
      updateConnectionStatus({ConnectionStatus::connecting, config, std::nullopt});
      shown = true;
    }
    // lastReconnect begins as the start of the recovery, so the first timed restart waits the full
    // 8 seconds even though shown turns true at 6.
    if (shown && passTime - lastReconnect >= kReconnectEvery) reconnectNow = true;
    if (reconnectNow) {
      appLog("Windows reconnecting");
      if (!co_await waits_.guard(start(config, client, true))) {
        if (generation != generation_) co_return;
        co_await waits_.guard(toolkit::delay(kRecoveryPause));
        lastReconnect = passTime;
        // Skips the reset of reconnectNow at the loop's end, so a failed start is tried again
        // after the one-second pause instead of after 8 seconds.
        continue;
      }
      lastReconnect = passTime;
    }
    if (co_await waits_.guard(probe_.probeTunnel())) {
      // An answer that arrives after a newer connect or disconnect changes nothing: neither the
      // status nor the watchdog is this recovery's any more.
      if (generation == generation_) {
        appLog("Windows connection restored");
        updateConnectionStatus({ConnectionStatus::connected, config, std::nullopt});
        startWatchdog(config, client);
      }
      co_return;
    }
    co_await waits_.guard(toolkit::delay(kRecoveryPause));
    reconnectNow = false;
  }
  // Must come before the disconnect, which raises the generation itself and would otherwise take
  // down a newer connection.
  if (generation != generation_) co_return;
  co_await waits_.guard(disconnect());
  // Set after the disconnect, which shows "disconnected" on its way; in the other order that would
  // replace the error.
  updateConnectionStatus(
      {ConnectionStatus::error, nullptr, std::string("VPN connection lost"), ConnectFailureKind::connectionLost});
}

toolkit::Future<std::optional<int>> WindowsXrayService::getLatency(ProtocolConfigPtr config) {
  auto tcp = ports_.tcp;
  // Checked before the cast to 16 bits, which would turn 65537 into port 1.
  if (config->port() < 1 || config->port() > 65535) {
    appLog("TCP ping failed for " + config->remark() + ": the port is out of range");
    co_return std::nullopt;
  }
  toolkit::Stopwatch stopwatch;
  stopwatch.start();
  std::exception_ptr failure;
  try {
    auto stream = co_await tcp->connect(config->address(), static_cast<uint16_t>(config->port()), kLatencyConnectTimeout);
    stream->close();
    stopwatch.stop();
    int64_t ms = stopwatch.elapsedMilliseconds();
    // A connect inside the first millisecond is a server on the local network, not a failure.
    if (ms < 1) ms = 1;
    if (ms > kMaxLatencyMs) co_return std::nullopt;
    co_return static_cast<int>(ms);
  } catch (...) {
    failure = std::current_exception();
  }
  appLog("TCP ping failed for " + config->remark() + ": " + describeError(failure));
  co_return std::nullopt;
}

toolkit::Future<bool> WindowsXrayService::probeTunnel() { return probe_.probeTunnel(); }

toolkit::Future<void> WindowsXrayService::saveLastActiveConfigId(std::optional<std::string> id) {
  // An empty id is treated like none: the key is removed, so this method does not store an empty
  // text.
  if (id && !id->empty()) {
    co_await ports_.preferences->setString(kLastActiveConfigIdKey, *id);
  } else {
    co_await ports_.preferences->remove(kLastActiveConfigIdKey);
  }
}

toolkit::Future<std::optional<std::string>> WindowsXrayService::loadLastActiveConfigId() {
  return ports_.preferences->getString(kLastActiveConfigIdKey);
}

// The watchdog and the plugin's events are cut off before the base class is disposed, so neither
// brings a new status update afterwards.
void WindowsXrayService::dispose() {
  stopWatchdog();
  bypass_.stop();
  channel_->cancelEvents();
  BaseXrayService::dispose();
}

}  // namespace app
