// Adding, updating, importing and removing subscriptions.

#include "lib/engine/xray_provider.h"
#include "lib/subscriptions/subscription_download.h"
#include "lib/subscriptions/subscription_parser.h"
#include "lib/utils/app_log.h"
#include "lib/utils/date_time.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/text.h"

namespace app {

std::string XrayProvider::buildSubscriptionName(const std::string& url) const { return catalogue_.nameFor(url); }

// Passes no name, so addNewSubscription derives one from the address.
toolkit::Future<EngineOutcome> XrayProvider::addSubscription(std::string url) {
  co_return co_await waits_.guardPending(
      addNewSubscription(std::move(url), std::nullopt, NewSubscriptionSource::added));
}

toolkit::Future<EngineOutcome> XrayProvider::addSubscriptionWithName(std::string url, std::string name) {
  co_return co_await waits_.guardPending(
      addNewSubscription(std::move(url), std::move(name), NewSubscriptionSource::added));
}

// Adding and importing download first: content that gives no server, and a download that fails,
// store nothing and leave the active subscription as it was.
toolkit::Future<EngineOutcome> XrayProvider::addNewSubscription(std::string url, std::optional<std::string> name,
                                                                NewSubscriptionSource source) {
  // An import differs from an add in three ways: it leaves isLoading_ alone, and it has its own
  // log text and its own error prefix.
  const bool imported = source == NewSubscriptionSource::imported;
  std::string address = trimAscii(url);
  // An empty address ends here, before isLoading_ is set, so there is no loading state to undo.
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
  // Tells the two kinds of failure apart: while it is false, an error is reported with the update
  // prefix, and once it is true, with the add or import prefix.
  bool downloaded = false;
  try {
    std::string given = name ? trimUnicode(*name) : "";
    // A name of nothing but blanks counts as no name. For example, "  " trims to "" and the name
    // is then built from the address.
    std::string subscriptionName = given.empty() ? buildSubscriptionName(address) : given;
    DownloadedServers servers = co_await waits_.guardPending(downloadServers(address, subscriptionName));
    downloaded = true;
    Subscription subscription;
    // The id is taken after the download, and no wait stands between taking it and adding the
    // subscription, so another add on the loop cannot slip in between.
    subscription.id = catalogue_.nextSubscriptionId();
    subscription.name = subscriptionName;
    subscription.url = address;
    subscription.lastUpdated = DateTime::now();
    catalogue_.addSubscription(subscription);
    co_await waits_.guardPending(ports_.store->saveSubscriptions(catalogue_.subscriptions()));
    appLog((imported ? "Subscription imported from deep link: " : "Subscription added: ") + subscription.name);
    // Made active before its servers are stored, because storeDownloadedServers syncs the expiry
    // notification only for the active subscription.
    co_await waits_.guardPending(setActiveSubscription(subscription.id));
    // Read before the move on the next line, which hands the server list away.
    const size_t count = servers.parsed.configs.size();
    co_await waits_.guardPending(storeDownloadedServers(subscription.id, std::move(servers)));
    outcome = EngineOutcome{.ok = true, .error = {}, .count = count};
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const std::string prefix = !downloaded ? kSubscriptionUpdateFailedPrefix
                               : imported  ? "Failed to import subscription: "
                                           : "Failed to add subscription: ";
    // The kind given here is meant for a download without servers: text pasted in place of a web
    // address gets a different one from a web address that gave nothing.
    const SubscriptionFailure why = classifySubscriptionFailure(
        failure, subscription_download::isWebAddress(address) ? SubscriptionFailureKind::noServersAtAddress
                                                              : SubscriptionFailureKind::noServersInText);
    setError(prefix + describeError(failure), why);
    appLog(error_);
    outcome = EngineOutcome{.ok = false, .error = error_, .count = 0, .failure = why};
  }
  // Reached on success and on failure alike, because the catch block above only keeps the
  // exception. The loading state therefore ends on both paths, before the listeners are told.
  if (!imported) isLoading_ = false;
  notifyListeners();
  co_return outcome;
}

// Only the id is used. The name and address are read from the catalogue when the update runs, so a
// stale copy from the caller does no harm. Failures here are not silent: they set the error and
// notify.
toolkit::Future<EngineOutcome> XrayProvider::updateSubscription(Subscription subscription) {
  co_return co_await waits_.guardPending(updateSubscriptionInternal(subscription.id, false));
}

// Same path as updateSubscription, reduced to whether it succeeded; the error text and the failure
// kind are dropped.
toolkit::Future<bool> XrayProvider::updateSubscriptionWithResult(Subscription subscription, bool silentFailure) {
  co_return (co_await waits_.guardPending(updateSubscriptionInternal(subscription.id, silentFailure))).ok;
}

toolkit::Future<EngineOutcome> XrayProvider::refreshSubscription(Subscription subscription, bool silentFailure) {
  co_return co_await waits_.guardPending(updateSubscriptionInternal(subscription.id, silentFailure));
}

// Runs the update through a queue kept per subscription id, so updates of different subscriptions
// do not wait for each other. The queue is made on first use and removed once nothing is left in
// it.
toolkit::Future<EngineOutcome> XrayProvider::updateSubscriptionInternal(std::string subscriptionId, bool silentFailure) {
  // One update of a subscription at a time: a later one starts once the earlier has ended.
  std::unique_ptr<toolkit::SequencedQueue>& queue = updateQueues_[subscriptionId];
  if (!queue) queue = std::make_unique<toolkit::SequencedQueue>();
  // Captures the id by value, because the queue may start this only after earlier updates have
  // ended.
  auto update = [this, subscriptionId, silentFailure] { return runSubscriptionUpdate(subscriptionId, silentFailure); };
  toolkit::Future<EngineOutcome> updated = queue->run(std::move(update));
  EngineOutcome result;
  std::exception_ptr failure;
  try {
    // The exception is kept rather than let through, so the queue is tidied up on both paths and
    // the failure is rethrown afterwards.
    result = co_await waits_.guardPending(updated);
  } catch (...) {
    failure = std::current_exception();
  }
  // Looked up again instead of using the reference from above, since another waiter may have
  // erased the entry during the wait. With two updates of one id, the queue is not idle while the
  // second still has work, so the entry stays until the last one is done.
  if (auto it = updateQueues_.find(subscriptionId); it != updateQueues_.end() && it->second->idle()) {
    updateQueues_.erase(it);
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// Fetches and parses without touching the catalogue or the store, so callers can fail here with
// nothing to undo. A result that returns normally holds at least one server; fetch and parse
// errors reach the caller.
toolkit::Future<XrayProvider::DownloadedServers> XrayProvider::downloadServers(std::string url, std::string name) {
  DownloadedServers downloaded;
  downloaded.fetched = co_await waits_.guardPending(ports_.fetcher->fetchSubscription(url));
  appLog("Fetched subscription content (" + std::to_string(downloaded.fetched.content.size()) + " chars) for " + name);
  try {
    downloaded.parsed = SubscriptionParser::parseSubscription(downloaded.fetched.content, url);
  } catch (const std::exception& e) {
    appLog(std::string("Error parsing subscription content from : ") + e.what());
    throw;
  }
  if (downloaded.parsed.configs.empty()) {
    appLog("No servers found in the content for " + name);
    // Thrown as a type of its own so that classifySubscriptionFailure can tell an empty result
    // from a failed download.
    throw NoServersFound();
  }
  co_return downloaded;
}

// Replaces the subscription's servers in the catalogue first and then writes the new state to the
// store. Both adding and updating end here.
toolkit::Future<void> XrayProvider::storeDownloadedServers(std::string subscriptionId, DownloadedServers downloaded) {
  std::optional<ServerCatalogue::Refresh> refresh = catalogue_.replaceServers(
      subscriptionId, std::move(downloaded.parsed.configs), downloaded.fetched, downloaded.parsed.info);
  // Without a refresh from the catalogue there is nothing new to write, so the store stays
  // untouched.
  if (!refresh) co_return;
  if (refresh->favoritesChanged) co_await waits_.guardPending(saveFavoriteServersPreference());
  co_await waits_.guardPending(ports_.store->saveConfigs(catalogue_.configs()));
  co_await waits_.guardPending(ports_.store->saveSubscriptions(catalogue_.subscriptions()));
  appLog("Subscription \"" + refresh->before.name + "\" updated with " + std::to_string(refresh->servers) + " configs");
  // The expiry notification belongs to the active subscription, so refreshing another one must not
  // change it.
  if (catalogue_.activeSubscriptionId() && *catalogue_.activeSubscriptionId() == refresh->after.id) {
    co_await waits_.guardPending(syncActiveSubscriptionExpiryNotification(&refresh->after));
  }
}

// The work of one queued update; updateSubscriptionInternal starts it, which keeps two runs for
// the same id apart. Failures become an outcome instead of an exception.
toolkit::Future<EngineOutcome> XrayProvider::runSubscriptionUpdate(std::string subscriptionId, bool silentFailure) {
  std::exception_ptr failure;
  try {
    const Subscription* found = catalogue_.findSubscription(subscriptionId);
    // An unknown id gives a plain failure with no text: no error is set, nothing is logged and
    // nobody is notified.
    if (found == nullptr) co_return EngineOutcome{.ok = false, .error = {}, .count = 0};
    // The address and name are copied into the call's own parameters. The pointer is not used
    // after this wait, because the catalogue can change meanwhile.
    DownloadedServers downloaded = co_await waits_.guardPending(downloadServers(found->url, found->name));

    // The subscription may have gone while the download ran.
    if (catalogue_.findSubscription(subscriptionId) == nullptr) {
      appLog("Subscription update dropped: the subscription was removed meanwhile");
      co_return EngineOutcome{.ok = false, .error = {}, .count = 0};
    }
    // Taken before the configs are moved away on the next line.
    const size_t count = downloaded.parsed.configs.size();
    co_await waits_.guardPending(storeDownloadedServers(subscriptionId, std::move(downloaded)));
    notifyListeners();
    co_return EngineOutcome{.ok = true, .error = {}, .count = count};
  } catch (...) {
    failure = std::current_exception();
  }
  // A refresh that found no server keeps the servers the subscription has.
  const SubscriptionFailure why = classifySubscriptionFailure(failure, SubscriptionFailureKind::noServersKept);
  std::string text = kSubscriptionUpdateFailedPrefix + describeError(failure);
  // A silent failure leaves the shown error and the listeners alone, but it is still logged, and
  // its text and kind still reach the caller through the outcome.
  if (!silentFailure) setError(text, why);
  appLog(text);
  if (!silentFailure) notifyListeners();
  co_return EngineOutcome{.ok = false, .error = text, .count = 0, .failure = why};
}

// Turns a link into either a new subscription or a refresh of the one that already has this
// address, so importing the same link twice does not add it twice.
toolkit::Future<EngineOutcome> XrayProvider::importSubscriptionFromLink(std::string link) {
  std::string address = trimAscii(link);
  // Unlike adding, an empty link sets no error and notifies nobody.
  if (address.empty()) co_return EngineOutcome{.ok = false, .error = {}, .count = 0};
  const Subscription* existing = catalogue_.findSubscriptionByUrl(address);
  if (existing == nullptr) {
    co_return co_await waits_.guardPending(addNewSubscription(address, std::nullopt, NewSubscriptionSource::imported));
  }
  EngineOutcome outcome;
  std::exception_ptr failure;
  try {
    // A copy, because the pointer leads into the catalogue and the waits below give other code the
    // chance to change it.
    Subscription target = *existing;
    appLog("Deep link points to existing subscription: " + target.name);
    co_await waits_.guardPending(setActiveSubscription(target.id));
    // A failed download does not throw here: the update has already set the error and returns it
    // in the outcome. The catch is for what escapes, such as a failure while switching the active
    // subscription.
    outcome = co_await waits_.guardPending(updateSubscription(target));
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

// Removes from the catalogue in memory first, then writes servers, favourites and subscriptions in
// turn. A throw at one step skips the rest and goes to the failure outcome.
toolkit::Future<EngineOutcome> XrayProvider::removeSubscription(Subscription subscription) {
  std::exception_ptr failure;
  // Kept outside the try block so that the failure outcome can also report how many servers were
  // removed.
  size_t removed = 0;
  try {
    ServerCatalogue::Removal removal = catalogue_.removeSubscription(subscription);
    const Subscription& current = removal.removed;
    removed = removal.servers;
    co_await waits_.guardPending(ports_.store->saveConfigs(catalogue_.configs()));
    co_await waits_.guardPending(saveFavoriteServersPreference());
    co_await waits_.guardPending(ports_.store->saveSubscriptions(catalogue_.subscriptions()));
    // Compared with the id the catalogue returned for the removed entry; removing some other
    // subscription leaves the active one as it is.
    if (catalogue_.activeSubscriptionId() && *catalogue_.activeSubscriptionId() == current.id) {
      co_await waits_.guardPending(setActiveSubscription(std::nullopt));
    }
    appLog("Subscription removed: " + current.name);
    notifyListeners();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    setError("Failed to remove subscription: " + describeError(failure));
    appLog(error_);
    notifyListeners();
    co_return EngineOutcome{.ok = false, .error = error_, .count = removed};
  }
  co_return EngineOutcome{.ok = true, .error = {}, .count = removed};
}

}  // namespace app
