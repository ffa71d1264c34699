/*
 * Builds small server lists, sorts them with sortServers and compares the order of the remarks.
 * Latencies reach the sort through a lookup by server id, not through the servers themselves, so
 * each case fills a map next to its list. Every result is sorted a second time to prove that the
 * order is stable. A separate test turns mode names into modes and back.
 */
#include "lib/ui/screens/home_server_order.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/lib/fixtures/engine_fakes.h"

namespace app {
namespace {

using testing::makeServer;

std::vector<std::string> remarksOf(const std::vector<ProtocolConfigPtr>& servers) {
  std::vector<std::string> out;
  for (const auto& s : servers) out.push_back(s->remark());
  return out;
}

TEST(HomeServerOrder, SortsByLatencyOrNameWithUnknownLatenciesLastAndTiesStable) {
  struct Case {
    const char* name;
    HomeSortMode mode;
    std::vector<std::pair<std::string, std::optional<int>>> servers;  // remark, latency
    std::vector<std::string> expected;
  };
  // In the first case 35 and 120 are real latencies and lead; zero and a missing value are both
  // unknown, so "none" and "zero" follow by name. A negative latency is unknown too, as with
  // gamma. By name, Zürich comes before the Cyrillic names and after amsterdam.
  const std::vector<Case> cases = {
      {"known latencies first, smaller first; zero counts as unknown",
       HomeSortMode::ping,
       {{"zero", 0}, {"none", std::nullopt}, {"fast", 35}, {"slow", 120}},
       {"fast", "slow", "none", "zero"}},
      {"unknown latencies by lower-case name",
       HomeSortMode::ping,
       {{"beta", std::nullopt}, {"Alpha", std::nullopt}, {"gamma", -5}},
       {"Alpha", "beta", "gamma"}},
      {"equal latencies by lower-case name",
       HomeSortMode::ping,
       {{"Zulu", 40}, {"alpha", 40}, {"Mike", 40}},
       {"alpha", "Mike", "Zulu"}},
      {"equal latency and name keep the list's order",
       HomeSortMode::ping,
       {{"Same#1", 50}, {"same#1", 50}, {"SAME#1", 50}},
       {"Same#1", "same#1", "SAME#1"}},
      {"by name ignores latency and letter case",
       HomeSortMode::name,
       {{"Берлин", 300}, {"amsterdam", 20}, {"Zürich", std::nullopt}, {"Вена", 10}},
       {"amsterdam", "Zürich", "Берлин", "Вена"}},
      {"by name keeps equal names in the list's order",
       HomeSortMode::name,
       {{"Node", 1}, {"node", 2}, {"NODE", 3}},
       {"Node", "node", "NODE"}},
      {"empty list", HomeSortMode::ping, {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<ProtocolConfigPtr> servers;
    std::map<std::string, int> latencies;
    for (size_t i = 0; i < c.servers.size(); ++i) {
      // The id comes from the position, so servers with equal names still have their own latency
      // entries.
      const std::string id = "id" + std::to_string(i);
      servers.push_back(makeServer(id, c.servers[i].first));
      // A missing latency leaves no entry, and the lookup then returns an empty value; 0 and -5
      // are stored and passed on, so sortServers itself must treat them as unknown.
      if (c.servers[i].second) latencies[id] = *c.servers[i].second;
    }
    auto latencyOf = [&](const std::string& id) -> std::optional<int> {
      auto it = latencies.find(id);
      return it == latencies.end() ? std::nullopt : std::optional<int>(it->second);
    };
    const auto sorted = sortServers(servers, c.mode, latencyOf);
    EXPECT_EQ(remarksOf(sorted), c.expected) << c.name;
    // Sorting the result again changes nothing: a rebuild never swaps two tiles.
    EXPECT_EQ(remarksOf(sortServers(sorted, c.mode, latencyOf)), c.expected) << c.name;
  }
}

TEST(HomeServerOrder, ModeNamesReadBack) {
  EXPECT_EQ(homeSortModeFrom("name"), HomeSortMode::name);
  EXPECT_EQ(homeSortModeFrom("ping"), HomeSortMode::ping);
  // An unrecognised name falls back to ping.
  EXPECT_EQ(homeSortModeFrom("other"), HomeSortMode::ping);
  EXPECT_STREQ(homeSortModeName(HomeSortMode::name), "name");
  EXPECT_STREQ(homeSortModeName(HomeSortMode::ping), "ping");
}

}  // namespace
}  // namespace app
