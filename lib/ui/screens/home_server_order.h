// Which servers the home tab lists, and in which order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/subscriptions/subscription.h"

namespace app {

class XrayProvider;

enum class HomeSortMode { ping, name };

// "ping" or "name"; anything else reads as ping.
HomeSortMode homeSortModeFrom(const std::string& text);
const char* homeSortModeName(HomeSortMode mode);

using LatencyLookup = std::function<std::optional<int>(const std::string& configId)>;

// The servers in display order, on a copy. By name: lower-case remark. By ping: known
// latencies (1 ms and up) first, smaller first; unknown ones after them. Ties go by lower-case
// remark and then keep the list's order, so a rebuild never swaps two servers.
std::vector<ProtocolConfigPtr> sortServers(const std::vector<ProtocolConfigPtr>& servers, HomeSortMode mode,
                                           const LatencyLookup& latencyOf);

// The active subscription, none without one (or when its id names no subscription).
const Subscription* activeSubscriptionOf(const XrayProvider& provider);

// The servers of the active subscription in stored order. No active id: none. An id that names
// no subscription: every stored server.
std::vector<ProtocolConfigPtr> subscriptionServersOf(const XrayProvider& provider);

// sortServers over the provider's latencies; by ping, that subscription's favourites first.
std::vector<ProtocolConfigPtr> homeDisplayOrder(const XrayProvider& provider,
                                                const std::vector<ProtocolConfigPtr>& servers, HomeSortMode mode);

// homeDisplayOrder for the successive builds of one screen. Nothing is looked at again while
// the provider's latency and favourite counts, the servers, the mode and the subscription stay;
// otherwise the order by latency or name is worked out again only when the servers, the mode or
// one of their latencies differ, and the favourites are put first again when they differ. The
// servers' lower-case names are kept while the servers stay the same.
class HomeDisplayOrder {
 public:
  std::shared_ptr<const std::vector<ProtocolConfigPtr>> of(const XrayProvider& provider,
                                                          const std::vector<ProtocolConfigPtr>& servers,
                                                          HomeSortMode mode);

 private:
  const XrayProvider* provider_ = nullptr;
  uint64_t latencyVersion_ = 0;
  uint64_t favouritesVersion_ = 0;
  std::vector<ProtocolConfigPtr> servers_;
  std::vector<std::u16string> names_;
  HomeSortMode mode_ = HomeSortMode::ping;
  std::vector<std::optional<int>> latencies_;  // by ping only
  std::vector<ProtocolConfigPtr> sorted_;      // before the favourites
  std::optional<std::string> subscriptionId_;  // by ping only
  std::vector<std::string> favourites_;
  std::shared_ptr<const std::vector<ProtocolConfigPtr>> order_;
};

}  // namespace app
