// Adding, updating, importing and removing subscriptions.
#include <algorithm>

#include "lib/providers/xray_provider.h"
#include "lib/services/app_log.h"
#include "lib/services/plugin_channel.h"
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
  std::string lower = toLowerAscii(url);
  if (startsWith(lower, "vmess://")) return true;
  if (!startsWith(lower, "ss://")) return false;
  std::string rest = url.substr(5);
  rest = rest.substr(0, rest.find('#'));
  return rest.find('@') == std::string::npos;
}

std::string withoutLeadingWww(const std::string& host) { return startsWith(host, "www.") ? host.substr(4) : host; }

}  // namespace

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
    if (host.empty() && uri.hasAuthority && uri.port) host = ":" + std::to_string(*uri.port);
    if (!host.empty()) return "Imported " + withoutLeadingWww(host);
    for (const auto& segment : split(uri.path, '/')) {
      if (!segment.empty()) return "Imported " + percentDecodeLenient(segment, false);
    }
  } catch (...) {
  }
  return fallback;
}

std::string XrayProvider::nextSubscriptionId() {
  int64_t candidate = toolkit::Clock::current().millisecondsSinceEpoch();
  if (candidate <= lastSubscriptionId_) candidate = lastSubscriptionId_ + 1;
  while (findSubscription(std::to_string(candidate)) != nullptr) ++candidate;
  lastSubscriptionId_ = candidate;
  return std::to_string(candidate);
}

toolkit::Future<EngineOutcome> XrayProvider::addSubscription(std::string url) {
  co_return co_await addNewSubscription(std::move(url), std::nullopt);
}

toolkit::Future<EngineOutcome> XrayProvider::addSubscriptionWithName(std::string url, std::string name) {
  co_return co_await addNewSubscription(std::move(url), std::move(name));
}

toolkit::Future<EngineOutcome> XrayProvider::addNewSubscription(std::string url, std::optional<std::string> name) {
  std::string address = trimAscii(url);
  if (address.empty()) {
    error_ = "Subscription URL is empty";
    notifyListeners();
    co_return EngineOutcome{.ok = false, .error = error_, .count = 0};
  }
  isLoading_ = true;
  notifyListeners();
  EngineOutcome outcome;
  std::exception_ptr failure;
  try {
    std::string given = name ? trimUnicode(*name) : "";
    Subscription subscription;
    subscription.id = nextSubscriptionId();
    subscription.name = given.empty() ? buildSubscriptionName(address) : given;
    subscription.url = address;
    subscription.lastUpdated = DateTime::now();
    subscriptions_.edit().push_back(subscription);
    co_await ports_.store->saveSubscriptions(subscriptions_);
    appLog("Subscription added: " + subscription.name);
    co_await setActiveSubscription(subscription.id);
    outcome = co_await updateSubscription(subscription);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    error_ = "Failed to add subscription: " + describeError(failure);
    appLog(error_);
    outcome = EngineOutcome{.ok = false, .error = error_, .count = 0};
  }
  isLoading_ = false;
  notifyListeners();
  co_return outcome;
}

toolkit::Future<EngineOutcome> XrayProvider::updateSubscription(Subscription subscription) {
  co_return co_await updateSubscriptionInternal(subscription.id, false);
}

toolkit::Future<bool> XrayProvider::updateSubscriptionWithResult(Subscription subscription, bool silentFailure) {
  co_return (co_await updateSubscriptionInternal(subscription.id, silentFailure)).ok;
}

toolkit::Future<EngineOutcome> XrayProvider::updateSubscriptionInternal(std::string subscriptionId, bool silentFailure) {
  // One update of a subscription at a time: a later one starts once the earlier has ended.
  toolkit::Future<void> previous;
  if (auto it = updateTails_.find(subscriptionId); it != updateTails_.end()) previous = it->second;
  toolkit::Completer<void> finished;
  updateTails_[subscriptionId] = finished.future();
  if (previous.valid()) co_await previous;
  EngineOutcome result;
  std::exception_ptr failure;
  try {
    result = co_await runSubscriptionUpdate(subscriptionId, silentFailure);
  } catch (...) {
    failure = std::current_exception();
  }
  finished.complete();
  if (auto it = updateTails_.find(subscriptionId); it != updateTails_.end() && it->second.state() == finished.future().state()) {
    updateTails_.erase(it);
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

toolkit::Future<EngineOutcome> XrayProvider::runSubscriptionUpdate(std::string subscriptionId, bool silentFailure) {
  std::exception_ptr failure;
  try {
    const Subscription* found = findSubscription(subscriptionId);
    if (found == nullptr) co_return EngineOutcome{.ok = false, .error = {}, .count = 0};
    const std::string url = found->url;
    FetchedSubscription fetched = co_await ports_.fetcher->fetchSubscription(url);

    // The subscription may have changed or gone while the download ran.
    found = findSubscription(subscriptionId);
    if (found == nullptr) {
      appLog("Subscription update dropped: the subscription was removed meanwhile");
      co_return EngineOutcome{.ok = false, .error = {}, .count = 0};
    }
    Subscription current = *found;
    appLog("Fetched subscription content (" + std::to_string(fetched.content.size()) + " chars) for " + current.name);

    SubscriptionParseResult parsed;
    try {
      parsed = SubscriptionParser::parseSubscription(fetched.content, current.url);
    } catch (const std::exception& e) {
      // Nothing is known of the content: the servers the subscription has stay.
      appLog(std::string("Error parsing subscription content from : ") + e.what());
      throw;
    }

    std::erase_if(configs_.edit(), [&current](const ProtocolConfigPtr& config) {
      return std::find(current.configIds.begin(), current.configIds.end(), config->id()) != current.configIds.end();
    });
    std::vector<ProtocolConfigPtr>& configs = configs_.edit();
    configs.insert(configs.end(), parsed.configs.begin(), parsed.configs.end());
    ensureSelectedConfigIsValid();
    bool favoritesChanged = reconcileFavoriteServers(current.id, parsed.configs);

    std::string newName = current.name;
    if (fetched.profileTitle) {
      std::string title = trimUnicode(*fetched.profileTitle);
      if (!title.empty() && title != current.name) newName = title;
    }
    std::optional<SubscriptionInfo> newInfo = fetched.info ? fetched.info : parsed.info;
    Subscription updated = current;
    updated.name = newName;
    updated.lastUpdated = DateTime::now();
    updated.configIds.clear();
    for (const auto& config : parsed.configs) updated.configIds.push_back(config->id());
    if (newInfo) updated.info = newInfo;
    for (auto& subscription : subscriptions_.edit()) {
      if (subscription.id == updated.id) {
        subscription = updated;
        break;
      }
    }

    if (favoritesChanged) co_await saveFavoriteServersPreference();
    co_await ports_.store->saveConfigs(configs_);
    co_await ports_.store->saveSubscriptions(subscriptions_);
    appLog("Subscription \"" + current.name + "\" updated with " + std::to_string(parsed.configs.size()) + " configs");
    if (activeSubscriptionId_.get() && *activeSubscriptionId_.get() == updated.id) {
      co_await syncActiveSubscriptionExpiryNotification(&updated);
    }
    notifyListeners();
    co_return EngineOutcome{.ok = true, .error = {}, .count = parsed.configs.size()};
  } catch (...) {
    failure = std::current_exception();
  }
  std::string text = kSubscriptionUpdateFailedPrefix + describeError(failure);
  if (!silentFailure) error_ = text;
  appLog(text);
  if (!silentFailure) notifyListeners();
  co_return EngineOutcome{.ok = false, .error = text, .count = 0};
}

toolkit::Future<EngineOutcome> XrayProvider::importSubscriptionFromLink(std::string link) {
  std::string address = trimAscii(link);
  if (address.empty()) co_return EngineOutcome{.ok = false, .error = {}, .count = 0};
  EngineOutcome outcome;
  std::exception_ptr failure;
  try {
    const Subscription* existing = nullptr;
    for (const auto& subscription : subscriptions_) {
      if (subscription.url == address) {
        existing = &subscription;
        break;
      }
    }
    if (existing != nullptr) {
      Subscription target = *existing;
      appLog("Deep link points to existing subscription: " + target.name);
      co_await setActiveSubscription(target.id);
      outcome = co_await updateSubscription(target);
    } else {
      Subscription subscription;
      subscription.id = nextSubscriptionId();
      subscription.name = buildSubscriptionName(address);
      subscription.url = address;
      subscription.lastUpdated = DateTime::now();
      subscriptions_.edit().push_back(subscription);
      co_await ports_.store->saveSubscriptions(subscriptions_);
      appLog("Subscription imported from deep link: " + subscription.name);
      co_await setActiveSubscription(subscription.id);
      outcome = co_await updateSubscription(subscription);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    error_ = "Failed to import subscription: " + describeError(failure);
    appLog(error_);
    notifyListeners();
    outcome = EngineOutcome{.ok = false, .error = error_, .count = 0};
  }
  co_return outcome;
}

toolkit::Future<EngineOutcome> XrayProvider::removeSubscription(Subscription subscription) {
  std::exception_ptr failure;
  size_t removed = 0;
  try {
    // The stored record may be newer than the caller's copy (an update may have ended since).
    Subscription current = subscription;
    if (const Subscription* found = findSubscription(subscription.id)) current = *found;
    removed = std::erase_if(configs_.edit(), [&current](const ProtocolConfigPtr& config) {
      return std::find(current.configIds.begin(), current.configIds.end(), config->id()) != current.configIds.end();
    });
    std::erase_if(subscriptions_.edit(), [&current](const Subscription& s) { return s.id == current.id; });
    if (favorites_->count(current.id) != 0) favorites_.edit().erase(current.id);
    ensureSelectedConfigIsValid();
    co_await ports_.store->saveConfigs(configs_);
    co_await saveFavoriteServersPreference();
    co_await ports_.store->saveSubscriptions(subscriptions_);
    if (activeSubscriptionId_.get() && *activeSubscriptionId_.get() == current.id) co_await setActiveSubscription(std::nullopt);
    appLog("Subscription removed: " + current.name);
    notifyListeners();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    error_ = "Failed to remove subscription: " + describeError(failure);
    appLog(error_);
    notifyListeners();
    co_return EngineOutcome{.ok = false, .error = error_, .count = removed};
  }
  co_return EngineOutcome{.ok = true, .error = {}, .count = removed};
}

}  // namespace app
