// The servers and subscriptions the application knows, the active subscription, the selected
// server and the favourite servers of each subscription (kept by trimmed remark, in the order
// they were starred). Plain state on the application loop: the owner stores what changes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/subscriptions/subscription.h"
#include "lib/subscriptions/subscription_ports.h"
#include "lib/utils/versioned.h"

namespace app {

// A set that keeps insertion order.
using RemarkSet = std::vector<std::string>;

class ServerCatalogue {
 public:
  const std::vector<ProtocolConfigPtr>& configs() const { return configs_; }
  const std::vector<Subscription>& subscriptions() const { return subscriptions_; }
  const std::optional<std::string>& activeSubscriptionId() const { return activeSubscriptionId_; }
  const ProtocolConfigPtr& selected() const { return selected_; }
  const std::map<std::string, RemarkSet>& favorites() const { return favorites_; }
  // Grows whenever the servers, the subscriptions or the active subscription id change.
  uint64_t serverListVersion() const {
    return configs_.version() + subscriptions_.version() + activeSubscriptionId_.version();
  }
  uint64_t favoritesVersion() const { return favorites_.version(); }

  void setConfigs(std::vector<ProtocolConfigPtr> configs) { configs_ = std::move(configs); }
  void setSubscriptions(std::vector<Subscription> subscriptions) { subscriptions_ = std::move(subscriptions); }
  // An empty id is none.
  void setActiveSubscriptionId(std::optional<std::string> id);
  void select(ProtocolConfigPtr config) { selected_ = std::move(config); }

  const Subscription* findSubscription(const std::string& id) const;
  const Subscription* findSubscriptionByUrl(const std::string& url) const;
  ProtocolConfigPtr findConfig(const std::string& id) const;
  // The subscription's servers, in the order of configs().
  std::vector<ProtocolConfigPtr> serversOf(const Subscription& subscription) const;

  // Takes the server of the same id in place of the selected one, and clears the selection when
  // there is none or it is not in the active subscription.
  void keepSelectionValid();
  // Selects the first server of the active subscription, when it has one.
  void selectFirstOfActive();
  // The remembered server when it is known, else the first of the active subscription.
  ProtocolConfigPtr autoConnectServer(const std::optional<std::string>& lastServerId) const;

  // The name a new subscription of this address gets: never made of credentials.
  std::string nameFor(const std::string& url) const;
  // A new id, from the clock's milliseconds: above every id given before and not taken.
  std::string nextSubscriptionId();
  void addSubscription(Subscription subscription) { subscriptions_.edit().push_back(std::move(subscription)); }

  struct Refresh {
    Subscription before;
    Subscription after;
    size_t servers = 0;
    bool favoritesChanged = false;
  };
  // Puts the servers in place of the subscription's: a server with the share link of one it had
  // keeps that one's id. Takes the title and the usage the download gave. None when the
  // subscription is not there.
  std::optional<Refresh> replaceServers(const std::string& subscriptionId, std::vector<ProtocolConfigPtr> servers,
                                        const FetchedSubscription& fetched,
                                        const std::optional<SubscriptionInfo>& parsedInfo);

  struct Removal {
    Subscription removed;
    size_t servers = 0;
  };
  // Removes the subscription (the stored record when it is there), its servers and favourites.
  Removal removeSubscription(const Subscription& subscription);

  bool isFavorite(const std::string& subscriptionId, const std::string& remark) const;
  // False when the remark is blank (nothing changed).
  bool toggleFavorite(const std::string& subscriptionId, const std::string& remark);
  // The starred servers first, each part in the given order.
  std::vector<ProtocolConfigPtr> prioritizeFavorites(const std::string& subscriptionId,
                                                     const std::vector<ProtocolConfigPtr>& servers) const;
  // Forgets the favourites of the subscription that none of `servers` carries; true on a change.
  bool reconcileFavorites(const std::string& subscriptionId, const std::vector<ProtocolConfigPtr>& servers);
  // The same for every subscription and its servers.
  bool reconcileAllFavorites();
  // The stored form: {"<subscription id>": ["<remark>", ...]}.
  std::string favoritesJson() const;
  // Takes the stored form; a missing, empty or unreadable text leaves the favourites as they are.
  void readFavorites(const std::optional<std::string>& stored);

 private:
  Versioned<std::vector<ProtocolConfigPtr>> configs_;
  Versioned<std::vector<Subscription>> subscriptions_;
  Versioned<std::optional<std::string>> activeSubscriptionId_;
  ProtocolConfigPtr selected_;
  Versioned<std::map<std::string, RemarkSet>> favorites_;
  int64_t lastSubscriptionId_ = 0;
};

}  // namespace app
