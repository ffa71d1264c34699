// The latencies measured to the servers, by server id, in milliseconds, and whether the one
// prefetch of a run has started since the cache was last cleared.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/utils/versioned.h"

namespace app {

class LatencyCache {
 public:
  std::optional<int> get(const std::string& configId) const;
  bool contains(const std::string& configId) const { return latencies_->count(configId) != 0; }
  // Replaces what was measured before.
  void record(const std::string& configId, int milliseconds);
  // Keeps the lower of this and what was measured before.
  void recordBest(const std::string& configId, int milliseconds);
  // Forgets every latency; the prefetch may run again.
  void clear();

  bool prefetched() const { return prefetched_; }
  void markPrefetched() { prefetched_ = true; }
  // Grows with every change of the latencies.
  uint64_t version() const { return latencies_.version(); }

  // Measured servers first, the fastest first, then the rest; ties by remark (UTF-16 order).
  std::vector<ProtocolConfigPtr> fastestFirst(std::vector<ProtocolConfigPtr> servers) const;

 private:
  Versioned<std::map<std::string, int>> latencies_;
  bool prefetched_ = false;
};

}  // namespace app
