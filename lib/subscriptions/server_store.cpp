/*
 * Stores the servers, the subscriptions and the active subscription id in the platform's
 * preferences, each under its own key. The two lists are string lists with one compact JSON object
 * per entry, so on loading a bad entry is logged and skipped while the others still load. Loading
 * subscriptions also decides whether saving them is allowed, through subscriptionsUnreadable_.
 */
#include "lib/subscriptions/server_store.h"

#include <stdexcept>

#include "lib/utils/app_log.h"
#include "lib/utils/format_error.h"
#include "lib/utils/text.h"

namespace app {
namespace {

constexpr char kConfigsKey[] = "xray_configs";
constexpr char kSubscriptionsKey[] = "xray_subscriptions";
constexpr char kActiveSubscriptionKey[] = "xray_active_subscription_id";

// A stored text as a JSON object; the failure names the position only (the text holds
// credentials).
Json parseStoredObject(const std::string& text) {
  Json json;
  try {
    json = Json::parse(text);
  } catch (const Json::parse_error& e) {
    // The library's own message can quote the text it was reading, so only the byte position is
    // passed on.
    throw FormatError("Invalid JSON at byte " + std::to_string(e.byte));
  }
  if (!json.is_object()) throw FormatError("The stored entry is not a JSON object");
  return json;
}

// Gives the fallback for a missing key and for a value that is not a string, so building a log
// line does not throw on a wrong type.
std::string textOr(const Json& json, const char* key, const char* fallback) {
  const auto it = json.find(key);
  return it != json.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

ServerStore::ServerStore(std::shared_ptr<platform::PreferenceStore> preferences)
    : preferences_(std::move(preferences)) {}

// Taken by value because this is a coroutine: the parameter lives in its frame, whereas a
// reference could dangle after a suspension.
toolkit::Future<void> ServerStore::saveConfigs(std::vector<ProtocolConfigPtr> configs) {
  std::vector<std::string> texts;
  texts.reserve(configs.size());
  for (const auto& config : configs) texts.push_back(dumpCompact(config->toJson()));
  co_await preferences_->setStringList(kConfigsKey, std::move(texts));
}

toolkit::Future<std::vector<ProtocolConfigPtr>> ServerStore::loadConfigs() {
  const auto texts = co_await preferences_->getStringList(kConfigsKey);
  std::vector<ProtocolConfigPtr> configs;
  // Nothing stored yet gives an empty list, not an error.
  if (!texts) co_return configs;
  for (const std::string& text : *texts) {
    try {
      const Json json = parseStoredObject(text);
      // Logged before the conversion, so that if fromJson throws, the error line follows one
      // naming the server. The stored values are escaped because they are arbitrary text.
      appLog("Loaded stored " + escapeForLog(textOr(json, "protocol", "vmess")) + " config " +
             escapeForLog(textOr(json, "remark", "")));
      configs.push_back(ProtocolConfig::fromJson(json));
    } catch (const std::exception& e) {
      appLog(std::string("Error loading config: ") + e.what());
    }
  }
  co_return configs;
}

toolkit::Future<void> ServerStore::saveSubscriptions(std::vector<Subscription> subscriptions) {
  // After a failed read the caller may hold an empty or partial list, and saving it would destroy
  // what is stored. Saving is refused until a later load succeeds.
  if (subscriptionsUnreadable_) {
    throw std::runtime_error("The stored subscriptions could not be read; they are not written over");
  }
  std::vector<std::string> texts;
  texts.reserve(subscriptions.size());
  for (const auto& subscription : subscriptions) texts.push_back(dumpCompact(subscription.toJson()));
  co_await preferences_->setStringList(kSubscriptionsKey, std::move(texts));
}

toolkit::Future<std::vector<Subscription>> ServerStore::loadSubscriptions() {
  std::optional<std::vector<std::string>> texts;
  try {
    texts = co_await preferences_->getStringList(kSubscriptionsKey);
  } catch (...) {
    // Set only when the whole list cannot be read; the exception still reaches the caller. A
    // single bad entry below does not block saving.
    subscriptionsUnreadable_ = true;
    throw;
  }
  // Cleared as soon as the read succeeds, even if nothing was stored.
  subscriptionsUnreadable_ = false;
  std::vector<Subscription> subscriptions;
  if (!texts) co_return subscriptions;
  for (const std::string& text : *texts) {
    try {
      subscriptions.push_back(Subscription::fromJson(parseStoredObject(text)));
    } catch (const std::exception& e) {
      appLog(std::string("Error loading subscription: ") + e.what());
    }
  }
  co_return subscriptions;
}

toolkit::Future<void> ServerStore::saveActiveSubscriptionId(std::optional<std::string> id) {
  // An empty id counts as none, as in ServerCatalogue, and removes the key rather than storing a
  // blank.
  if (!id || id->empty()) {
    co_await preferences_->remove(kActiveSubscriptionKey);
  } else {
    co_await preferences_->setString(kActiveSubscriptionKey, *id);
  }
}

toolkit::Future<std::optional<std::string>> ServerStore::loadActiveSubscriptionId() {
  co_return co_await preferences_->getString(kActiveSubscriptionKey);
}

}  // namespace app
