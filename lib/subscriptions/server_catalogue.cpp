/*
 * Keeps servers and subscriptions as two flat lists joined by ids: a subscription's configIds name
 * its entries in configs_. A refresh or a removal edits both lists, then the favourites, and ends
 * with keepSelectionValid, so that the selected server stays one the active subscription holds.
 * Favourites hang on trimmed remarks rather than ids, so they survive a server whose link, and
 * with it its id, has changed. Pointers returned by the find methods for subscriptions lead into
 * the list and do not outlast a change to it.
 */
#include "lib/subscriptions/server_catalogue.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "base/ascii.h"
#include "lib/subscriptions/subscription_parser.h"
#include "lib/utils/app_log.h"
#include "lib/utils/date_time.h"
#include "lib/utils/format_error.h"
#include "lib/utils/json_fields.h"
#include "lib/utils/percent_encoding.h"
#include "lib/utils/text.h"
#include "lib/utils/uri.h"
#include "toolkit/async/clock.h"

namespace app {
namespace {

// Links whose URI host is an encoded blob holding the credentials, not the server's address.
bool isOpaqueShareLink(const std::string& url) {
  // Lowered for the scheme test only: base64 is case-sensitive, so the rest is cut from the
  // original text.
  std::string lower = quorvel::ToLowerAscii(url);
  if (startsWith(lower, "vmess://")) return true;
  if (!startsWith(lower, "ss://")) return false;
  std::string rest = url.substr(5);
  rest = rest.substr(0, rest.find('#'));
  return rest.find('@') == std::string::npos;
}

std::string withoutLeadingWww(const std::string& host) { return startsWith(host, "www.") ? host.substr(4) : host; }

// A refreshed server with the share link of one the subscription had keeps that one's id, so
// that the selection, the remembered server and the latencies still name it.
std::vector<ProtocolConfigPtr> keepKnownIds(const std::vector<ProtocolConfigPtr>& previous,
                                            std::vector<ProtocolConfigPtr> refreshed) {
  // A multimap, because a subscription may list the same link more than once, each time under its
  // own id.
  std::multimap<std::string, std::string> idsByLink;
  for (const auto& config : previous) idsByLink.emplace(config->toShareUrl(), config->id());
  if (idsByLink.empty()) return refreshed;
  for (auto& config : refreshed) {
    const auto known = idsByLink.find(config->toShareUrl());
    if (known == idsByLink.end()) continue;
    config = ProtocolConfig::withId(*config, known->second);
    // Each old id is handed out once, so two servers never end up sharing one. With two old
    // entries for a link and three new ones, two take the old ids and the third keeps its new one.
    idsByLink.erase(known);
  }
  return refreshed;
}

bool holds(const Subscription& subscription, const std::string& configId) {
  return std::find(subscription.configIds.begin(), subscription.configIds.end(), configId) !=
         subscription.configIds.end();
}

}  // namespace

void ServerCatalogue::setActiveSubscriptionId(std::optional<std::string> id) {
  // With empty turned into none here, the other methods need only test whether an id is present.
  if (id && id->empty()) id.reset();
  activeSubscriptionId_ = std::move(id);
}

// Null when there is none. The pointer leads into the vector: adding, removing or replacing
// subscriptions can leave it dangling, so copy the record before such a change.
const Subscription* ServerCatalogue::findSubscription(const std::string& id) const {
  for (const auto& subscription : subscriptions_) {
    if (subscription.id == id) return &subscription;
  }
  return nullptr;
}

const Subscription* ServerCatalogue::findSubscriptionByUrl(const std::string& url) const {
  for (const auto& subscription : subscriptions_) {
    if (subscription.url == url) return &subscription;
  }
  return nullptr;
}

ProtocolConfigPtr ServerCatalogue::findConfig(const std::string& id) const {
  for (const auto& config : configs_) {
    if (config->id() == id) return config;
  }
  return nullptr;
}

// Walks configs_ rather than configIds, so an id with no server behind it is passed over.
std::vector<ProtocolConfigPtr> ServerCatalogue::serversOf(const Subscription& subscription) const {
  std::vector<ProtocolConfigPtr> servers;
  for (const auto& config : configs_) {
    if (holds(subscription, config->id())) servers.push_back(config);
  }
  return servers;
}

// Reads configs_, the subscriptions and the active id, so call it after all of them are up to
// date. With server 3 selected and an active subscription holding 1 and 2, the selection is
// cleared even though 3 still exists; it is also cleared when no subscription is active.
void ServerCatalogue::keepSelectionValid() {
  if (!selected_) return;
  const std::string id = selected_->id();
  ProtocolConfigPtr present = findConfig(id);
  // A refreshed server under the same id replaces the one that was selected.
  if (present) selected_ = present;
  bool inActive = false;
  if (present && activeSubscriptionId_.get()) {
    const Subscription* active = findSubscription(*activeSubscriptionId_.get());
    inActive = active != nullptr && holds(*active, id);
  }
  if (!inActive) selected_.reset();
}

// Goes by the first entry of configIds. If nothing is active, the list is empty or that id has no
// server, the present selection stays.
void ServerCatalogue::selectFirstOfActive() {
  if (!activeSubscriptionId_.get()) return;
  const Subscription* active = findSubscription(*activeSubscriptionId_.get());
  if (active == nullptr || active->configIds.empty()) return;
  if (ProtocolConfigPtr first = findConfig(active->configIds.front())) selected_ = first;
}

// The remembered server is taken even if it belongs to a subscription that is not active. The
// fallback is the first match in configs_ order, and the selection itself is not touched.
ProtocolConfigPtr ServerCatalogue::autoConnectServer(const std::optional<std::string>& lastServerId) const {
  if (lastServerId) {
    if (ProtocolConfigPtr last = findConfig(*lastServerId)) return last;
  }
  if (!activeSubscriptionId_.get()) return nullptr;
  const Subscription* active = findSubscription(*activeSubscriptionId_.get());
  if (active == nullptr) return nullptr;
  for (const auto& config : configs_) {
    if (holds(*active, config->id())) return config;
  }
  return nullptr;
}

std::string ServerCatalogue::nameFor(const std::string& url) const {
  // With two subscriptions present this is "Imported 3".
  const std::string fallback = "Imported " + std::to_string(subscriptions_->size() + 1);
  if (isOpaqueShareLink(url)) {
    // Named after the server, never after the blob that carries its user id or password.
    ProtocolConfigPtr server = SubscriptionParser::parseConfigLine(url);
    if (!server) return fallback;
    std::string remark = trimUnicode(server->remark());
    if (!remark.empty()) return "Imported " + remark;
    if (!server->address().empty()) return "Imported " + server->address();
    return fallback;
  }
  try {
    Uri uri = Uri::parse(url);
    // The user part of an address holds credentials: a name is never made of it.
    if (uri.host.empty() && !uri.userInfo.empty()) return fallback;
    std::string host = uri.host;
    // A URI with an authority but no host, only port 8080, is named "Imported :8080".
    if (host.empty() && uri.hasAuthority && uri.port) host = ":" + std::to_string(*uri.port);
    if (!host.empty()) return "Imported " + withoutLeadingWww(host);
    // With no host or port to show, the first non-empty part of the path serves: "/sub/list" gives
    // "Imported sub". The leading slash yields an empty segment, which is skipped.
    for (const auto& segment : split(uri.path, '/')) {
      if (!segment.empty()) return "Imported " + percentDecodeLenient(segment, false);
    }
  } catch (const FormatError&) {
    // An address that does not read as one takes the plain name.
  } catch (const std::exception& e) {
    // Never the address itself: it may carry credentials.
    appLog(std::string("Naming an imported address failed, using the plain name: ") + e.what());
  }
  return fallback;
}

std::string ServerCatalogue::nextSubscriptionId() {
  int64_t candidate = toolkit::Clock::current().millisecondsSinceEpoch();
  // Covers two calls in the same millisecond and a clock set back: with 1000 given last and the
  // clock at 1000, the candidate is 1001. The loop below then steps over ids of stored
  // subscriptions, which lastSubscriptionId_ does not know after a restart.
  if (candidate <= lastSubscriptionId_) candidate = lastSubscriptionId_ + 1;
  while (findSubscription(std::to_string(candidate)) != nullptr) ++candidate;
  lastSubscriptionId_ = candidate;
  return std::to_string(candidate);
}

std::optional<ServerCatalogue::Refresh> ServerCatalogue::replaceServers(
    const std::string& subscriptionId, std::vector<ProtocolConfigPtr> downloaded, const FetchedSubscription& fetched,
    const std::optional<SubscriptionInfo>& parsedInfo) {
  const Subscription* found = findSubscription(subscriptionId);
  if (found == nullptr) return std::nullopt;
  Refresh refresh;
  // A copy, since `found` points into the list edited below; `current` and the lambda refer to
  // this copy throughout.
  refresh.before = *found;
  const Subscription& current = refresh.before;
  const auto belongs = [&current](const ProtocolConfigPtr& config) { return holds(current, config->id()); };
  // The old servers must be collected before they are erased below, as their links are what the
  // new ones are matched against.
  const std::vector<ProtocolConfigPtr> servers = keepKnownIds(serversOf(current), std::move(downloaded));

  std::vector<ProtocolConfigPtr>& configs = configs_.edit();
  std::erase_if(configs, belongs);
  // The refreshed servers go to the end of configs_, so a refresh moves this subscription's
  // servers behind those of the others. An empty download leaves it with none.
  configs.insert(configs.end(), servers.begin(), servers.end());
  refresh.favoritesChanged = reconcileFavorites(current.id, servers);

  Subscription updated = current;
  if (fetched.profileTitle) {
    std::string title = trimUnicode(*fetched.profileTitle);
    if (!title.empty() && title != current.name) updated.name = title;
  }
  // Usage info that came with the download wins over the parsed one. When neither is there, the
  // info already stored stays.
  std::optional<SubscriptionInfo> newInfo = fetched.info ? fetched.info : parsedInfo;
  updated.lastUpdated = DateTime::now();
  updated.configIds.clear();
  // Built from `servers`, after keepKnownIds, so the ids listed are the ones now in configs_.
  for (const auto& config : servers) updated.configIds.push_back(config->id());
  if (newInfo) updated.info = newInfo;
  for (auto& subscription : subscriptions_.edit()) {
    if (subscription.id == updated.id) {
      subscription = updated;
      break;
    }
  }
  // Has to wait until both lists hold the new servers; with only one of them updated, a selection
  // that is still good could be dropped.
  keepSelectionValid();
  refresh.after = std::move(updated);
  refresh.servers = servers.size();
  return refresh;
}

ServerCatalogue::Removal ServerCatalogue::removeSubscription(const Subscription& subscription) {
  Removal removal;
  // The stored record may be newer than the caller's copy (an update may have ended since).
  removal.removed = subscription;
  if (const Subscription* found = findSubscription(subscription.id)) removal.removed = *found;
  const Subscription& current = removal.removed;
  removal.servers =
      std::erase_if(configs_.edit(), [&current](const ProtocolConfigPtr& config) { return holds(current, config->id()); });
  // The active id is left alone even if it named this subscription; keepSelectionValid then finds
  // no such record and clears the selection.
  std::erase_if(subscriptions_.edit(), [&current](const Subscription& s) { return s.id == current.id; });
  if (favorites_->count(current.id) != 0) favorites_.edit().erase(current.id);
  keepSelectionValid();
  return removal;
}

bool ServerCatalogue::isFavorite(const std::string& subscriptionId, const std::string& remark) const {
  // Stored remarks are trimmed, so the one asked for must be trimmed too before comparing.
  std::string trimmed = trimUnicode(remark);
  if (trimmed.empty()) return false;
  auto it = favorites_->find(subscriptionId);
  return it != favorites_->end() && std::find(it->second.begin(), it->second.end(), trimmed) != it->second.end();
}

bool ServerCatalogue::toggleFavorite(const std::string& subscriptionId, const std::string& remark) {
  std::string trimmed = trimUnicode(remark);
  if (trimmed.empty()) return false;
  // Creates the entry on the first star. Removing the last star leaves an empty set behind, which
  // prioritizeFavorites treats as no favourites and favoritesJson skips.
  auto& set = favorites_.edit()[subscriptionId];
  auto it = std::find(set.begin(), set.end(), trimmed);
  if (it != set.end()) {
    set.erase(it);
  } else {
    set.push_back(trimmed);
  }
  return true;
}

// Both parts keep the order of `servers`, not the order of starring: with C starred before A, the
// list A, B, C becomes A, C, B.
std::vector<ProtocolConfigPtr> ServerCatalogue::prioritizeFavorites(const std::string& subscriptionId,
                                                                    const std::vector<ProtocolConfigPtr>& servers) const {
  auto it = favorites_->find(subscriptionId);
  if (it == favorites_->end() || it->second.empty()) return servers;
  std::vector<ProtocolConfigPtr> first;
  std::vector<ProtocolConfigPtr> rest;
  for (const auto& server : servers) {
    bool starred = std::find(it->second.begin(), it->second.end(), trimUnicode(server->remark())) != it->second.end();
    (starred ? first : rest).push_back(server);
  }
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

bool ServerCatalogue::reconcileFavorites(const std::string& subscriptionId,
                                         const std::vector<ProtocolConfigPtr>& servers) {
  // Checked through the read side first, so edit() is not called when there is nothing to forget.
  if (favorites_->count(subscriptionId) == 0 || favorites_->at(subscriptionId).empty()) return false;
  auto it = favorites_.edit().find(subscriptionId);
  const size_t before = it->second.size();
  std::erase_if(it->second, [&servers](const std::string& remark) {
    return std::none_of(servers.begin(), servers.end(),
                        [&remark](const ProtocolConfigPtr& s) { return trimUnicode(s->remark()) == remark; });
  });
  // Read before the erase below, which invalidates `it`.
  const size_t after = it->second.size();
  if (after == 0) favorites_.edit().erase(it);
  return after != before;
}

bool ServerCatalogue::reconcileAllFavorites() {
  // Without this, an empty server list would match no remark and wipe the favourites of every
  // subscription.
  if (subscriptions_->empty() || configs_->empty()) return false;
  bool changed = false;
  for (const auto& subscription : subscriptions_) {
    // The call stands left of || so that it runs for each subscription; the other way round, the
    // first change would stop the rest from being reconciled.
    changed = reconcileFavorites(subscription.id, serversOf(subscription)) || changed;
  }
  return changed;
}

std::string ServerCatalogue::favoritesJson() const {
  Json root = Json::object();
  for (const auto& [subscriptionId, set] : favorites_) {
    if (!set.empty()) root[subscriptionId] = set;
  }
  return dumpCompact(root);
}

void ServerCatalogue::readFavorites(const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return;
  try {
    // With exceptions off, a syntax error gives a discarded value, which is not an object and so
    // ends in the branch below.
    auto root = nlohmann::json::parse(*stored, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) {
      appLog("The stored favorite servers are unreadable: ignored");
      return;
    }
    std::map<std::string, RemarkSet> loaded;
    for (auto it = root.begin(); it != root.end(); ++it) {
      if (!it.value().is_array()) continue;
      RemarkSet set;
      for (const auto& element : it.value()) {
        // An element that is not a string is kept as its JSON text, so 42 becomes "42". Duplicates
        // are dropped after trimming: [" a ", "a"] loads as one remark.
        std::string text = trimUnicode(element.is_string() ? element.get<std::string>() : element.dump());
        if (!text.empty() && std::find(set.begin(), set.end(), text) == set.end()) set.push_back(text);
      }
      if (!set.empty()) loaded[it.key()] = std::move(set);
    }
    // Assigned only once everything is read, so an exception halfway leaves the favourites as they
    // were. A valid "{}" does replace them with none.
    favorites_ = std::move(loaded);
  } catch (const std::exception& e) {
    appLog(std::string("Reading the stored favorite servers failed, ignored: ") + e.what());
  }
}

}  // namespace app
