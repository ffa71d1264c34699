/*
 * Turns subscriptions and the service's figures into JSON and reads them back. Reading is strict:
 * a required field that is missing or of the wrong type throws FormatError, so the caller gets a
 * complete object or none. The two byte counts are the exception: they go through the lenient
 * parseInt, where an unusable value becomes none. A subscription nests its information in both
 * directions, so the key names toJson writes must stay the ones fromJson reads.
 */
#include "lib/subscriptions/subscription.h"

#include <cmath>
#include <limits>

#include "lib/utils/format_error.h"
#include "lib/utils/text.h"

namespace app {
namespace {

// Fails with FormatError both for a text that is no date and, through requireString, for a value
// that is missing or not a text.
DateTime requireDate(const Json& json, std::string_view key) {
  const auto date = DateTime::tryParse(requireString(json, key));
  if (!date) throw FormatError("\"" + std::string(key) + "\" is not a valid date");
  return *date;
}

}  // namespace

std::optional<int64_t> SubscriptionInfo::parseInt(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  // Unsigned numbers come first because is_number_integer is true for them as well; read there as
  // signed, a value above 9223372036854775807 would turn negative instead of giving none.
  if (value->is_number_unsigned()) {
    const uint64_t v = value->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  if (value->is_number_float()) {
    // Truncation goes towards zero: 1.9 gives 1 and -1.9 gives -1. The bounds lie just inside the
    // int64_t range (about 9.223e18), since casting a double beyond it is undefined; NaN and
    // infinity give none.
    const double d = std::trunc(value->get<double>());
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  if (value->is_string()) return parseWholeNumber(value->get<std::string>());
  return std::nullopt;
}

Json SubscriptionInfo::toJson() const {
  Json json = Json::object();
  json["username"] = username;
  json["shortUuid"] = shortUuid;
  json["daysLeft"] = daysLeft;
  json["trafficUsed"] = trafficUsed;
  json["trafficLimit"] = trafficLimit;
  json["lifetimeTrafficUsed"] = lifetimeTrafficUsed;
  json["trafficUsedBytes"] = optionalToJson(trafficUsedBytes);
  json["trafficLimitBytes"] = optionalToJson(trafficLimitBytes);
  json["isActive"] = isActive;
  json["userStatus"] = userStatus;
  json["expiresAt"] = expiresAt.toIso8601();
  return json;
}

SubscriptionInfo SubscriptionInfo::fromJson(const Json& json) {
  if (!json.is_object()) throw FormatError("Subscription information is not a JSON object");
  return SubscriptionInfo{
      .username = requireString(json, "username"),
      .shortUuid = requireString(json, "shortUuid"),
      .daysLeft = requireInt(json, "daysLeft"),
      .trafficUsed = requireString(json, "trafficUsed"),
      .trafficLimit = requireString(json, "trafficLimit"),
      .lifetimeTrafficUsed = requireString(json, "lifetimeTrafficUsed"),
      .trafficUsedBytes = parseInt(presentField(json, "trafficUsedBytes")),
      .trafficLimitBytes = parseInt(presentField(json, "trafficLimitBytes")),
      .isActive = requireBool(json, "isActive"),
      .userStatus = requireString(json, "userStatus"),
      .expiresAt = requireDate(json, "expiresAt"),
  };
}

Json Subscription::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["name"] = name;
  json["url"] = url;
  json["lastUpdated"] = lastUpdated.toIso8601();
  json["configIds"] = configIds;
  json["info"] = info ? info->toJson() : Json(nullptr);
  return json;
}

Subscription Subscription::fromJson(const Json& json) {
  if (!json.is_object()) throw FormatError("A stored subscription is not a JSON object");
  std::vector<std::string> ids;
  if (const Json* list = presentField(json, "configIds")) {
    if (!list->is_array()) throw FormatError("\"configIds\" is not a list");
    for (const Json& item : *list) {
      // One bad id rejects the whole subscription instead of shortening its list; an empty list is
      // accepted.
      if (!item.is_string()) throw FormatError("\"configIds\" holds a value that is not a text");
      ids.push_back(item.get<std::string>());
    }
  } else {
    throw FormatError("Missing required key \"configIds\"");
  }
  std::optional<SubscriptionInfo> info;
  if (const Json* stored = presentField(json, "info")) info = SubscriptionInfo::fromJson(*stored);
  return Subscription{
      .id = requireString(json, "id"),
      .name = requireString(json, "name"),
      .url = requireString(json, "url"),
      .lastUpdated = requireDate(json, "lastUpdated"),
      .configIds = std::move(ids),
      .info = std::move(info),
  };
}

// What counts is whether a change is given, not what it holds: an empty configIds list replaces
// the old one. Information can be replaced here but not removed.
Subscription Subscription::copyWith(const SubscriptionChanges& changes) const {
  return Subscription{
      .id = id,
      .name = changes.name.value_or(name),
      .url = url,
      .lastUpdated = changes.lastUpdated.value_or(lastUpdated),
      .configIds = changes.configIds.value_or(configIds),
      .info = changes.info ? changes.info : info,
  };
}

}  // namespace app
