/*
 * Keeps latencies in a versioned map, where changes go through edit() and reads do not, and sorts
 * servers by them.
 */
#include "lib/engine/latency_cache.h"

#include <algorithm>

#include "lib/utils/text.h"

namespace app {

std::optional<int> LatencyCache::get(const std::string& configId) const {
  auto it = latencies_->find(configId);
  if (it == latencies_->end()) return std::nullopt;
  return it->second;
}

void LatencyCache::record(const std::string& configId, int milliseconds) { latencies_.edit()[configId] = milliseconds; }

// With 80 known, 120 leaves 80 and 50 replaces it; a server without a latency takes the new value
// as it is.
void LatencyCache::recordBest(const std::string& configId, int milliseconds) {
  const std::optional<int> known = get(configId);
  record(configId, known ? std::min(*known, milliseconds) : milliseconds);
}

void LatencyCache::clear() {
  latencies_.edit().clear();
  prefetched_ = false;
}

// With A at 80, B unmeasured and C at 40, the order is C, A, B. The sort is stable, so servers
// equal in latency and remark keep their given order.
std::vector<ProtocolConfigPtr> LatencyCache::fastestFirst(std::vector<ProtocolConfigPtr> servers) const {
  std::stable_sort(servers.begin(), servers.end(), [this](const ProtocolConfigPtr& a, const ProtocolConfigPtr& b) {
    auto la = get(a->id());
    auto lb = get(b->id());
    if (la.has_value() != lb.has_value()) return la.has_value();
    if (la && lb && *la != *lb) return *la < *lb;
    return utf16Units(a->remark()) < utf16Units(b->remark());
  });
  return servers;
}

}  // namespace app
