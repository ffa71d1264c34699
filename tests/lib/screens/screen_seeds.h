// Subscriptions and servers written into a fixture world's store before the application starts.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/subscriptions/server_store.h"
#include "lib/subscriptions/subscription.h"
#include "lib/subscriptions/subscription_parser.h"
#include "tests/lib/fixtures/fixture_world.h"

namespace app::testing {

// No loop is run here, so the work must already be complete when it is handed over. Pending work
// throws, which keeps a test from starting over a half-written store.
inline void settleSeed(const toolkit::Future<void>& work) {
  if (!work.isCompleted()) throw std::logic_error("Seeding waited for something");
  work.get();
}

struct SeededSubscription {
  Subscription subscription;
  std::vector<std::string> links;  // its servers
};

// The links stay unparsed and the subscription's server ids stay empty until seedSubscriptions
// fills them. The update time is fixed, so what a screen shows of it does not depend on the day of
// the run.
inline SeededSubscription seededSubscription(std::string id, std::string name, std::string url,
                                             std::vector<std::string> links, std::optional<SubscriptionInfo> info = {}) {
  SeededSubscription seeded;
  seeded.subscription.id = std::move(id);
  seeded.subscription.name = std::move(name);
  seeded.subscription.url = std::move(url);
  seeded.subscription.lastUpdated = DateTime::local(2026, 3, 5, 9, 7);
  seeded.subscription.info = std::move(info);
  seeded.links = std::move(links);
  return seeded;
}

// Stores the subscriptions with their servers; `activeId` becomes the active one.
inline void seedSubscriptions(fixtures::FixtureWorld& world, std::vector<SeededSubscription> seeded,
                              std::optional<std::string> activeId) {
  std::vector<ProtocolConfigPtr> servers;
  std::vector<Subscription> subscriptions;
  for (SeededSubscription& entry : seeded) {
    for (const std::string& link : entry.links) {
      ProtocolConfigPtr config = SubscriptionParser::parseConfigLine(link);
      // Nothing is saved until every link has been parsed, so a bad link leaves the store as it
      // was.
      if (!config) throw std::logic_error("A seeded share link does not read");
      servers.push_back(config);
      entry.subscription.configIds.push_back(config->id());
    }
    // Copied only after its ids are added; an earlier copy would be stored without servers.
    subscriptions.push_back(entry.subscription);
  }
  ServerStore store(world.store);
  // Servers go first, then the subscriptions that name them by id, then the active id. That id is
  // not checked against the seeded ones.
  settleSeed(store.saveConfigs(servers));
  settleSeed(store.saveSubscriptions(subscriptions));
  settleSeed(store.saveActiveSubscriptionId(activeId));
}

// The expiry is fixed and not worked out from `daysLeft`: 3 and 40 give the same date. The traffic
// amounts are plain texts, so a test wanting a matching pair passes both.
inline SubscriptionInfo sampleInfo(int daysLeft, std::string used = "12.40 GB", std::string limit = "50.00 GB") {
  SubscriptionInfo info;
  info.username = "alex";
  info.shortUuid = "q7x2k";
  info.daysLeft = daysLeft;
  info.trafficUsed = std::move(used);
  info.trafficLimit = std::move(limit);
  info.lifetimeTrafficUsed = "184.25 GB";
  info.isActive = true;
  info.userStatus = "ACTIVE";
  info.expiresAt = DateTime::utc(2026, 3, 5, 9, 7);
  return info;
}

// The hosts are loopback addresses, so a connection to them stays on this machine. They differ
// from the one in kOneLink, so both lists can be seeded together as separate servers.
inline const std::vector<std::string> kTwoLinks = {
    "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.21:443?security=tls&type=tcp#Amsterdam",
    "trojan://fixture-pass@127.0.0.22:443?sni=de.quorvel.test#Frankfurt"};
inline const std::vector<std::string> kOneLink = {"trojan://fixture-pass@127.0.0.23:443#Warsaw"};

}  // namespace app::testing
