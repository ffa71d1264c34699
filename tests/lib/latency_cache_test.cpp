/*
 * Pins down how a latency cache stores, orders and forgets measurements kept under server ids.
 * Each test fills a fresh cache and reads it back through its getters or its sorted list. Two of
 * them also compare the version counter around a change, because it has to grow even when the
 * stored number stays the same.
 */
#include "lib/engine/latency_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/lib/fixtures/engine_fakes.h"

namespace app {
namespace {

using testing::idsOf;
using testing::makeServer;

TEST(LatencyCache, RecordReplacesAndRecordBestKeepsTheLower) {
  struct Case {
    const char* name;
    std::optional<int> before;
    bool best;
    int measured;
    int expected;
  };
  const Case cases[] = {
      {"first measurement", std::nullopt, false, 80, 80},
      {"first best", std::nullopt, true, 80, 80},
      {"record over a lower one", 40, false, 80, 80},
      {"best over a lower one", 40, true, 80, 40},
      {"best over a higher one", 120, true, 80, 80},
  };
  for (const Case& c : cases) {
    LatencyCache cache;
    if (c.before) cache.record("a", *c.before);
    // Taken after the setup record, so the growth checked below comes from the one call under
    // test. With 40 stored and a best of 80 the value stays 40, yet the version must still rise.
    const uint64_t version = cache.version();
    if (c.best) {
      cache.recordBest("a", c.measured);
    } else {
      cache.record("a", c.measured);
    }
    EXPECT_EQ(cache.get("a"), c.expected) << c.name;
    EXPECT_GT(cache.version(), version) << c.name;
    EXPECT_FALSE(cache.contains("b")) << c.name;
  }
}

TEST(LatencyCache, ClearForgetsTheLatenciesAndLetsThePrefetchRunAgain) {
  LatencyCache cache;
  cache.record("a", 10);
  cache.markPrefetched();
  const uint64_t version = cache.version();
  cache.clear();
  EXPECT_FALSE(cache.get("a"));
  EXPECT_FALSE(cache.prefetched());
  EXPECT_GT(cache.version(), version);
}

TEST(LatencyCache, FastestFirstPutsMeasuredServersAheadAndTiesByRemark) {
  LatencyCache cache;
  cache.record("slow", 300);
  cache.record("fast", 20);
  cache.record("tie-b", 100);
  cache.record("tie-a", 100);
  // The result runs 20, then the two at 100 by remark (Alpha, Bravo), then 300, then the
  // unmeasured ones, by remark as well.
  const std::vector<ProtocolConfigPtr> servers = {
      makeServer("unmeasured-z", "Zeta"), makeServer("slow", "Slow"),    makeServer("tie-b", "Bravo"),
      makeServer("unmeasured-a", "Alpha"), makeServer("fast", "Fast"),   makeServer("tie-a", "Alpha"),
  };
  EXPECT_EQ(idsOf(cache.fastestFirst(servers)),
            (std::vector<std::string>{"fast", "tie-a", "tie-b", "slow", "unmeasured-a", "unmeasured-z"}));
}

}  // namespace
}  // namespace app
