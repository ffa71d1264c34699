// Keeps the flows that the tunnel sends "direct" off the tunnel: polls the tunnel program's
// local control API for its connections and asks the plugin for host routes around the tunnel.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/engine/xray_plugin_client.h"
#include "platform/http_client.h"
#include "toolkit/async/future.h"
#include "toolkit/async/guarded_waits.h"
#include "toolkit/async/timer.h"

namespace app {

// The public IPv4 destinations of direct UDP flows in a connections list, each once, in order
// of first appearance, leaving out those in `alreadySent`. Throws on a body that is not JSON.
std::vector<std::string> findBypassAddresses(std::string_view body, const std::set<std::string>& alreadySent);

struct DirectFlowBypassSettings {
  toolkit::Duration pollInterval{200};
  toolkit::Duration connectTimeout{1000};
  // A poll whose answer never comes would stop all bypassing; it is given up after this.
  toolkit::Duration requestTimeout{3000};
};

class DirectFlowBypass {
 public:
  DirectFlowBypass(XrayPluginClient plugin, std::shared_ptr<platform::HttpClient> http, DirectFlowBypassSettings settings = {});
  ~DirectFlowBypass();

  // Asks the plugin for the control API and starts polling it; no API, no polling. Fails on a
  // channel error or an unreadable answer.
  toolkit::Future<void> start();
  // Stops polling, drops a poll in flight and forgets the addresses sent.
  void stop();

  bool isRunning() const { return timer_.isActive(); }
  const std::set<std::string>& sentAddresses() const { return sent_; }

 private:
  struct Session;
  toolkit::Future<void> poll(std::shared_ptr<Session> session);

  XrayPluginClient plugin_;
  std::shared_ptr<platform::HttpClient> http_;
  DirectFlowBypassSettings settings_;
  toolkit::Timer timer_;
  std::shared_ptr<Session> session_;
  uint64_t epoch_ = 0;  // raised by every start and stop: a start overtaken meanwhile gives up
  std::set<std::string> sent_;
  toolkit::GuardedWaits waits_;  // a start or poll in flight ends with this object
};

}  // namespace app
