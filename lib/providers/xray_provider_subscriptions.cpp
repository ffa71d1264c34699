// Adding, updating, importing and removing subscriptions.
#include <algorithm>
#include <iterator>
#include <map>

#include "lib/providers/xray_provider.h"
#include "lib/services/app_log.h"
#include "lib/services/plugin_channel.h"
#include "lib/services/subscription_download.h"
#include "lib/services/subscription_parser.h"
#include "lib/utils/date_time.h"
#include "lib/utils/percent_encoding.h"
#include "lib/utils/text.h"
#include "lib/utils/uri.h"
#include "toolkit/async/clock.h"

namespace app {
namespace {

// Links whose URI host is an encoded blob holding the credentials, not the server's address.
bool isOpaqueShareLink(const std::string& url) {
  // Lower case serves for the scheme test alone; the part examined below is cut from the original
  // url.
  std::string lower = toLowerAscii(url);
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
  // A multimap, because two servers may share one link. With old ids a and b for a link and three
  // refreshed servers carrying it, the first two take a and b and the third keeps its new id.
  std::multimap<std::string, std::string> idsByLink;
  for (const auto& config : previous) idsByLink.emplace(config->toShareUrl(), config->id());
  if (idsByLink.empty()) return refreshed;
  for (auto& config : refreshed) {
    const auto known = idsByLink.find(config->toShareUrl());
    if (known == idsByLink.end()) continue;
    // The list entry is replaced by a config with the known id, and that id is then used up so
    // that no two servers receive it.
    config = ProtocolConfig::withId(*config, known->second);
    idsByLink.erase(known);
  }
  return refreshed;
}

}  // namespace

// Picks a name for a subscription added without one, trying the server's remark or address for
// opaque links, and otherwise the host, a bare port and the first path segment. With three
// subscriptions stored the fallback is "Imported 4".
std::string XrayProvider::buildSubscriptionName(const std::string& url) const {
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
    // An address with a port but no host is named by the port, such as "Imported :8080".
    if (host.empty() && uri.hasAuthority && uri.port) host = ":" + std::to_string(*uri.port);
    if (!host.empty()) return "Imported " + withoutLeadingWww(host);
    // A path that starts with '/' splits into an empty first segment, so empty ones are passed
    // over and the first real one gives the name.
    for (const auto& segment : split(uri.path, '/')) {
      if (!segment.empty()) return "Imported " + percentDecodeLenient(segment, false);
    }
  } catch (...) {
  }
  return fallback;
}

// Ids are clock milliseconds, pushed up when needed so that they never repeat within a run. After
// 1000, a clock that still says 1000 or has gone back to 990 gives 1001, and ids already held by
// stored subscriptions are stepped over.
std::string XrayProvider::nextSubscriptionId() {
  int64_t candidate = toolkit::Clock::current().millisecondsSinceEpoch();
  if (candidate <= lastSubscriptionId_) candidate = lastSubscriptionId_ + 1;
  while (findSubscription(std::to_string(candidate)) != nullptr) ++candidate;
  lastSubscriptionId_ = candidate;
  return std::to_string(candidate);
}

toolkit::Future<EngineOutcome> XrayProvider::addSubscription(std::string url) {
  co_return co_await addNewSubscription(std::move(url), std::nullopt, NewSubscriptionSource::added);
}

toolkit::Future<EngineOutcome> XrayProvider::addSubscriptionWithName(std::string url, std::string name) {
  co_return co_await addNewSubscription(std::move(url), std::move(name), NewSubscriptionSource::added);
}

// Adding and importing download first: content that gives no server, and a download that fails,
// store nothing and leave the active subscription as it was.
toolkit::Future<EngineOutcome> XrayProvider::addNewSubscription(std::string url, std::optional<std::string> name,
                                                                NewSubscriptionSource source) {
  // An import differs from an addition in its log and error texts and in leaving isLoading_ alone;
  // the steps are the same.
  const bool imported = source == NewSubscriptionSource::imported;
  std::string address = trimAscii(url);
  if (address.empty()) {
    const SubscriptionFailure failure{SubscriptionFailureKind::emptyAddress};
    setError("Subscription URL is empty", failure);
    notifyListeners();
    co_return EngineOutcome{.ok = false, .error = error_, .count = 0, .failure = failure};
  }
  if (!imported) {
    isLoading_ = true;
    notifyListeners();
  }
  EngineOutcome outcome;
  std::exception_ptr failure;
  // Tells the two stages apart for the error text: a failure before this turns true is reported as
  // a failed download, a later one as a failed add or import.
  bool downloaded = false;
  try {
    // A name of blanks counts as no name, and one is then built from the address.
    std::string given = name ? trimUnicode(*name) : "";
    std::string subscriptionName = given.empty() ? buildSubscriptionName(address) : given;
    DownloadedServers servers = co_await downloadServers(address, subscriptionName);
    downloaded = true;
    Subscription subscription;
    subscription.id = nextSubscriptionId();
    subscription.name = subscriptionName;
    subscription.url = address;
    subscription.lastUpdated = DateTime::now();
    // Stored without server ids at first. It must be in the list before storeDownloadedServers
    // runs, which looks it up by id and does nothing when it is not there.
    subscriptions_.edit().push_back(subscription);
    co_await ports_.store->saveSubscriptions(subscriptions_);
    appLog((imported ? "Subscription imported from deep link: " : "Subscription added: ") + subscription.name);
    // Made active before the servers are stored, so that storeDownloadedServers sees it as the
    // active one and syncs the expiry notification with the downloaded details.
    co_await setActiveSubscription(subscription.id);
    // Read now because the next line moves servers away.
    const size_t count = servers.parsed.configs.size();
    co_await storeDownloadedServers(subscription.id, std::move(servers));
    outcome = EngineOutcome{.ok = true, .error = {}, .count = count};
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const std::string prefix = !downloaded ? kSubscriptionUpdateFailedPrefix
                               : imported  ? "Failed to import subscription: "
                                           : "Failed to add subscription: ";
    // The fallback kind depends on what the user entered: a web address that gave no servers is
    // reported differently from pasted text that held none.
    const SubscriptionFailure why = classifySubscriptionFailure(
        failure, subscription_download::isWebAddress(address) ? SubscriptionFailureKind::noServersAtAddress
                                                              : SubscriptionFailureKind::noServersInText);
    setError(prefix + describeError(failure), why);
    appLog(error_);
    outcome = EngineOutcome{.ok = false, .error = error_, .count = 0, .failure = why};
  }
  if (!imported) isLoading_ = false;
  notifyListeners();
  co_return outcome;
}

toolkit::Future<EngineOutcome> XrayProvider::updateSubscription(Subscription subscription) {
  // Just the id of the caller's copy is used; the update works on the stored record, which may be
  // newer.
  co_return co_await updateSubscriptionInternal(subscription.id, false);
}

toolkit::Future<bool> XrayProvider::updateSubscriptionWithResult(Subscription subscription, bool silentFailure) {
  co_return (co_await updateSubscriptionInternal(subscription.id, silentFailure)).ok;
}

toolkit::Future<EngineOutcome> XrayProvider::refreshSubscription(Subscription subscription, bool silentFailure) {
  co_return co_await updateSubscriptionInternal(subscription.id, silentFailure);
}

toolkit::Future<EngineOutcome> XrayProvider::updateSubscriptionInternal(std::string subscriptionId, bool silentFailure) {
  // One update of a subscription at a time: a later one starts once the earlier has ended.
  toolkit::Future<void> previous;
  if (auto it = updateTails_.find(subscriptionId); it != updateTails_.end()) previous = it->second;
  toolkit::Completer<void> finished;
  // The map holds the newest update's future, so updates form a chain: with A running, B waits for
  // A and C waits for B. The entry is replaced before the first wait, so no other call can take
  // the same predecessor.
  updateTails_[subscriptionId] = finished.future();
  if (previous.valid()) co_await previous;
  EngineOutcome result;
  std::exception_ptr failure;
  try {
    result = co_await runSubscriptionUpdate(subscriptionId, silentFailure);
  } catch (...) {
    failure = std::current_exception();
  }
  // Completed after success and failure alike, before the exception is passed on; otherwise the
  // next update in the chain would wait forever.
  finished.complete();
  // Removed just when this update is still the newest. If another has queued since, the entry is
  // its future, and erasing it would let a further call start without waiting.
  if (auto it = updateTails_.find(subscriptionId); it != updateTails_.end() && it->second.state() == finished.future().state()) {
    updateTails_.erase(it);
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// Fetches and parses without changing stored servers or subscriptions, so a failure here leaves
// them as they were. Errors of the fetch and of the parser are passed on to the caller.
toolkit::Future<XrayProvider::DownloadedServers> XrayProvider::downloadServers(std::string url, std::string name) {
  DownloadedServers downloaded;
  downloaded.fetched = co_await ports_.fetcher->fetchSubscription(url);
  appLog("Fetched subscription content (" + std::to_string(downloaded.fetched.content.size()) + " chars) for " + name);
  try {
    downloaded.parsed = SubscriptionParser::parseSubscription(downloaded.fetched.content, url);
  } catch (const std::exception& e) {
    appLog(std::string("Error parsing subscription content from : ") + e.what());
    throw;
  }
  if (downloaded.parsed.configs.empty()) {
    appLog("No servers found in the content for " + name);
    // Empty content is an error, not an empty list: it keeps storeDownloadedServers from replacing
    // the existing servers with nothing.
    throw NoServersFound();
  }
  co_return downloaded;
}

// Replaces the servers of one subscription with the downloaded ones, updates its record and saves
// both. New and refreshed subscriptions share this path; a new one simply has no earlier servers.
toolkit::Future<void> XrayProvider::storeDownloadedServers(std::string subscriptionId, DownloadedServers downloaded) {
  const Subscription* found = findSubscription(subscriptionId);
  if (found == nullptr) co_return;
  // Copied because found points into the list that is edited further down, and because belongs
  // must go on testing against the old ids after that edit.
  const Subscription current = *found;
  const auto belongs = [&current](const ProtocolConfigPtr& config) {
    return std::find(current.configIds.begin(), current.configIds.end(), config->id()) != current.configIds.end();
  };
  std::vector<ProtocolConfigPtr> previous;
  std::copy_if(configs_.begin(), configs_.end(), std::back_inserter(previous), belongs);
  // Has to come before the old servers are erased, since their links are what the known ids are
  // matched by.
  const std::vector<ProtocolConfigPtr> servers = keepKnownIds(previous, std::move(downloaded.parsed.configs));

  std::vector<ProtocolConfigPtr>& configs = configs_.edit();
  // The new servers go to the end of the list, not to the old places: with a and b belonging here,
  // the list a, x, b becomes x followed by the new ones.
  std::erase_if(configs, belongs);
  configs.insert(configs.end(), servers.begin(), servers.end());
  bool favoritesChanged = reconcileFavoriteServers(current.id, servers);

  const FetchedSubscription& fetched = downloaded.fetched;
  std::string newName = current.name;
  if (fetched.profileTitle) {
    // A title sent with the content replaces the stored name, including one the user gave; a
    // missing or blank title leaves the name alone.
    std::string title = trimUnicode(*fetched.profileTitle);
    if (!title.empty() && title != current.name) newName = title;
  }
  // Details from the fetch go before those found in the content. When neither has any, the earlier
  // details stay.
  std::optional<SubscriptionInfo> newInfo = fetched.info ? fetched.info : downloaded.parsed.info;
  Subscription updated = current;
  updated.name = newName;
  updated.lastUpdated = DateTime::now();
  updated.configIds.clear();
  // Taken from the final list, so reused ids are recorded here and belongs finds the same servers
  // at the next refresh.
  for (const auto& config : servers) updated.configIds.push_back(config->id());
  if (newInfo) updated.info = newInfo;
  for (auto& subscription : subscriptions_.edit()) {
    if (subscription.id == updated.id) {
      subscription = updated;
      break;
    }
  }
  // The old servers are gone from the list, and the selection may have been one of them. There is
  // no wait between the lookup at the top and this point, so the servers, favourites and record
  // change together before the saves begin.
  ensureSelectedConfigIsValid();

  if (favoritesChanged) co_await saveFavoriteServersPreference();
  co_await ports_.store->saveConfigs(configs_);
  co_await ports_.store->saveSubscriptions(subscriptions_);
  appLog("Subscription \"" + current.name + "\" updated with " + std::to_string(servers.size()) + " configs");
  // Passes the updated record itself, so the notification follows the new details. Other
  // subscriptions do not affect it.
  if (activeSubscriptionId_.get() && *activeSubscriptionId_.get() == updated.id) {
    co_await syncActiveSubscriptionExpiryNotification(&updated);
  }
}

// One complete refresh: download, check that the subscription is still there, store. Failures come
// back as an outcome instead of an exception.
toolkit::Future<EngineOutcome> XrayProvider::runSubscriptionUpdate(std::string subscriptionId, bool silentFailure) {
  std::exception_ptr failure;
  try {
    const Subscription* found = findSubscription(subscriptionId);
    // An unknown id fails with an empty error text and leaves the provider's error as it is.
    if (found == nullptr) co_return EngineOutcome{.ok = false, .error = {}, .count = 0};
    // The url and name are passed by value, so the download does not depend on found, which may no
    // longer be valid after the wait.
    DownloadedServers downloaded = co_await downloadServers(found->url, found->name);

    // The subscription may have gone while the download ran.
    if (findSubscription(subscriptionId) == nullptr) {
      appLog("Subscription update dropped: the subscription was removed meanwhile");
      co_return EngineOutcome{.ok = false, .error = {}, .count = 0};
    }
    const size_t count = downloaded.parsed.configs.size();
    co_await storeDownloadedServers(subscriptionId, std::move(downloaded));
    notifyListeners();
    co_return EngineOutcome{.ok = true, .error = {}, .count = count};
  } catch (...) {
    failure = std::current_exception();
  }
  // A refresh that found no server keeps the servers the subscription has.
  const SubscriptionFailure why = classifySubscriptionFailure(failure, SubscriptionFailureKind::noServersKept);
  std::string text = kSubscriptionUpdateFailedPrefix + describeError(failure);
  // A silent failure leaves the shown error untouched, but the text is still logged and returned
  // in the outcome.
  if (!silentFailure) setError(text, why);
  appLog(text);
  if (!silentFailure) notifyListeners();
  co_return EngineOutcome{.ok = false, .error = text, .count = 0, .failure = why};
}

toolkit::Future<EngineOutcome> XrayProvider::importSubscriptionFromLink(std::string link) {
  std::string address = trimAscii(link);
  // A blank link fails without a message, unlike a blank address given to addSubscription.
  if (address.empty()) co_return EngineOutcome{.ok = false, .error = {}, .count = 0};
  const Subscription* existing = nullptr;
  for (const auto& subscription : subscriptions_) {
    // The comparison is exact after trimming, so an address that differs by a final slash is
    // imported as a new subscription.
    if (subscription.url == address) {
      existing = &subscription;
      break;
    }
  }
  if (existing == nullptr) co_return co_await addNewSubscription(address, std::nullopt, NewSubscriptionSource::imported);
  EngineOutcome outcome;
  std::exception_ptr failure;
  try {
    // Copied because existing points into subscriptions_, which may change during the waits below.
    Subscription target = *existing;
    appLog("Deep link points to existing subscription: " + target.name);
    // The subscription becomes active before it is refreshed, so it stays active when the refresh
    // fails. Such a failure comes back in the outcome; the handler below catches exceptions, for
    // instance from saving the active id.
    co_await setActiveSubscription(target.id);
    outcome = co_await updateSubscription(target);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const SubscriptionFailure why = classifySubscriptionFailure(failure, SubscriptionFailureKind::noServersKept);
    setError("Failed to import subscription: " + describeError(failure), why);
    appLog(error_);
    notifyListeners();
    outcome = EngineOutcome{.ok = false, .error = error_, .count = 0, .failure = why};
  }
  co_return outcome;
}

// Takes out the subscription with its servers and favourites, then saves. The count in the outcome
// is the number of servers removed.
toolkit::Future<EngineOutcome> XrayProvider::removeSubscription(Subscription subscription) {
  std::exception_ptr failure;
  size_t removed = 0;
  try {
    // The stored record may be newer than the caller's copy (an update may have ended since).
    Subscription current = subscription;
    if (const Subscription* found = findSubscription(subscription.id)) current = *found;
    // The servers are found through the record's ids, so this has to work from the record before
    // it is erased.
    removed = std::erase_if(configs_.edit(), [&current](const ProtocolConfigPtr& config) {
      return std::find(current.configIds.begin(), current.configIds.end(), config->id()) != current.configIds.end();
    });
    std::erase_if(subscriptions_.edit(), [&current](const Subscription& s) { return s.id == current.id; });
    if (favorites_->count(current.id) != 0) favorites_.edit().erase(current.id);
    // The selected server may have been among those just removed.
    ensureSelectedConfigIsValid();
    co_await ports_.store->saveConfigs(configs_);
    co_await saveFavoriteServersPreference();
    co_await ports_.store->saveSubscriptions(subscriptions_);
    // Clearing the active id also cancels the expiry notification, which setActiveSubscription
    // does through its sync.
    if (activeSubscriptionId_.get() && *activeSubscriptionId_.get() == current.id) co_await setActiveSubscription(std::nullopt);
    appLog("Subscription removed: " + current.name);
    notifyListeners();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    setError("Failed to remove subscription: " + describeError(failure));
    appLog(error_);
    notifyListeners();
    // The count is kept on failure too: the servers may already be gone from memory when a save
    // fails.
    co_return EngineOutcome{.ok = false, .error = error_, .count = removed};
  }
  co_return EngineOutcome{.ok = true, .error = {}, .count = removed};
}

}  // namespace app
