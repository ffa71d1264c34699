/*
 * Builds the account profile from two kinds of JSON and writes it back in one of them.
 * fromBackend() reads a backend answer in its varying layouts and fills gaps from the caller's
 * fallbacks; toJson() and fromJson() are a pair for the stored form, so a key changed in one must
 * change in the other. The nested subscription, referral and partner parts follow the same
 * pairing, and an absent object there gives defaults. copyWith() and withoutSession() return
 * changed copies and leave the original as it was.
 */
#include "lib/account/user_profile.h"

#include <chrono>

#include "lib/account/account_json.h"
#include "lib/utils/format_error.h"
#include "lib/utils/text.h"

namespace app {

using namespace account_json;

// A value that is not a text counts as no date rather than as an error, so the field it feeds is
// just left empty.
std::optional<DateTime> readJsonDate(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return DateTime::tryParse(text);
}

// Turns a lifetime in seconds, given as a whole number or as its text, into a moment: 3600 or
// "3600" gives one hour from now, and a negative number a time in the past. A JSON real such as
// 3600.0 gives none.
std::optional<DateTime> expiresFromDelta(const Json* value) {
  if (value == nullptr) return std::nullopt;
  std::optional<int64_t> seconds;
  // An unsigned value above INT64_MAX is kept out, because get<int64_t>() would turn it into a
  // negative number.
  if (value->is_number_integer() && !(value->is_number_unsigned() && value->get<uint64_t>() > INT64_MAX)) {
    seconds = value->get<int64_t>();
  } else if (value->is_string()) {
    seconds = parseWholeNumber(value->get_ref<const std::string&>());
  }
  // The upper limit, 9223372036854 seconds, is the largest whole number of seconds whose
  // microseconds still fit in int64_t.
  if (!seconds || *seconds > INT64_MAX / 1'000'000 || *seconds < INT64_MIN / 1'000'000) return std::nullopt;
  return DateTime::now() + std::chrono::seconds(*seconds);
}

Json dateToJson(const std::optional<DateTime>& value) { return value ? Json(value->toIso8601()) : Json(nullptr); }

SubscriptionStatus SubscriptionStatus::fromJson(const Json* object) {
  SubscriptionStatus s;
  if (object == nullptr || !object->is_object()) return s;
  const Json& o = *object;
  s.isActive = boolean(firstPresent(o, {"is_active", "isActive"})).value_or(false);
  s.expiresAt = readJsonDate(firstPresent(o, {"expires_at", "expiresAt"}).value);
  s.daysRemaining = integer(firstPresent(o, {"days_remaining", "daysRemaining"}));
  s.planName = text(firstPresent(o, {"plan_name", "planName"}));
  s.source = text(firstPresent(o, {"source"}));
  s.syncUrl = text(firstPresent(o, {"sync_url", "subscription_url", "subscriptionUrl", "syncUrl"}));
  return s;
}

// The names written are the camel-case ones, which fromJson() accepts as alternatives to the
// snake-case ones, so the stored form reads back.
Json SubscriptionStatus::toJson() const {
  Json j = Json::object();
  j["isActive"] = isActive;
  j["expiresAt"] = dateToJson(expiresAt);
  j["daysRemaining"] = optionalToJson(daysRemaining);
  j["planName"] = optionalToJson(planName);
  j["source"] = optionalToJson(source);
  j["syncUrl"] = optionalToJson(syncUrl);
  return j;
}

ReferralStats ReferralStats::fromJson(const Json* object) {
  ReferralStats r;
  if (object == nullptr || !object->is_object()) return r;
  r.total = integer(firstPresent(*object, {"total_referrals", "total", "totalReferrals"})).value_or(0);
  r.active = integer(firstPresent(*object, {"active_referrals", "active", "activeReferrals"})).value_or(0);
  return r;
}

Json ReferralStats::toJson() const {
  Json j = Json::object();
  j["total"] = total;
  j["active"] = active;
  return j;
}

namespace {

// An object, or none when absent; anything else is a type error.
const Json* objectOrNone(const Found& found) {
  if (found.value == nullptr) return nullptr;
  if (!found.value->is_object()) throw FormatError("\"" + std::string(found.key) + "\" is not an object");
  return found.value;
}

}  // namespace

UserProfile UserProfile::fromBackend(const Json& payload, std::optional<std::string> fallbackAvatarUrl,
                                     std::optional<std::string> fallbackEmail,
                                     std::optional<std::string> fallbackDisplayName,
                                     std::optional<DateTime> tokenExpiresAt) {
  if (!payload.is_object()) throw FormatError("The profile answer is not an object");
  // The profile fields may sit under "user", under "data" or at the top level. In the last case
  // user points at payload itself, and later lookups in either reach the same object.
  const Json* user = objectOrNone(firstPresent(payload, {"user"}));
  if (user == nullptr) user = objectOrNone(firstPresent(payload, {"data"}));
  if (user == nullptr) user = &payload;

  UserProfile p;
  p.email = text(firstPresent(*user, {"email"})).value_or(fallbackEmail.value_or(""));
  p.displayName = text(firstPresent(*user, {"name", "displayName"}));
  // The fallback name comes before the email. After this line displayName is set in every case, if
  // only to an empty email.
  if (!p.displayName) p.displayName = fallbackDisplayName ? fallbackDisplayName : std::optional(p.email);
  p.id = textForm(firstPresent(*user, {"id", "userId"}));
  p.avatarUrl = text(firstPresent(*user, {"avatarUrl", "avatar", "picture"}));
  if (!p.avatarUrl) p.avatarUrl = std::move(fallbackAvatarUrl);

  auto token = firstPresent(payload, {"token", "accessToken"});
  // A token beside the user object wins over one inside it; the refresh token below follows the
  // same order.
  p.backendToken = text(token.value ? token : firstPresent(*user, {"token"}));
  auto refresh = firstPresent(payload, {"refreshToken"});
  p.backendRefreshToken = text(refresh.value ? refresh : firstPresent(*user, {"refreshToken"}));

  // The caller's date wins. Otherwise the first of three date keys that is present is taken, and
  // expiresIn is tried when that yields no date: an unreadable accessExpiresAt leads on to
  // expiresIn, not to expiresAt.
  if (tokenExpiresAt) {
    p.backendTokenExpiresAt = tokenExpiresAt;
  } else {
    const Json* expiry = presentField(payload, "accessExpiresAt");
    if (expiry == nullptr) expiry = presentField(*user, "accessExpiresAt");
    if (expiry == nullptr) expiry = presentField(payload, "expiresAt");
    p.backendTokenExpiresAt = readJsonDate(expiry);
    if (!p.backendTokenExpiresAt) p.backendTokenExpiresAt = expiresFromDelta(presentField(payload, "expiresIn"));
  }
  p.lastSyncedAt = DateTime::now();
  // The subscription and the referral link are looked up beside the user object, but the referral
  // stats, partner program and trial flag inside it.
  p.subscription = SubscriptionStatus::fromJson(objectOrNone(firstPresent(payload, {"subscription"})));
  p.referralStats = ReferralStats::fromJson(objectOrNone(firstPresent(*user, {"referral_stats", "referralStats"})));
  p.referralLink = text(firstPresent(payload, {"referral_link", "referralLink"}));
  p.partnerProgram =
      PartnerProgram::fromJson(objectOrNone(firstPresent(*user, {"partner_program", "partnerProgram"})));
  p.trialUsed = boolean(firstPresent(*user, {"trial_used", "trialUsed"}));
  return p;
}

// Restores what toJson() wrote. Unlike fromBackend() it applies no fallback name or avatar and
// keeps the stored lastSyncedAt instead of the current time, so loading a profile does not make it
// look freshly synced.
UserProfile UserProfile::fromJson(const Json& object) {
  if (!object.is_object()) throw FormatError("The stored profile is not an object");
  UserProfile p;
  p.id = textForm(firstPresent(object, {"id"}));
  p.email = text(firstPresent(object, {"email"})).value_or("");
  p.displayName = text(firstPresent(object, {"displayName"}));
  p.avatarUrl = text(firstPresent(object, {"avatarUrl"}));
  p.backendToken = text(firstPresent(object, {"backendToken"}));
  p.backendRefreshToken = text(firstPresent(object, {"backendRefreshToken"}));
  p.backendTokenExpiresAt = readJsonDate(presentField(object, "backendTokenExpiresAt"));
  p.lastSyncedAt = readJsonDate(presentField(object, "lastSyncedAt"));
  p.subscription = SubscriptionStatus::fromJson(objectOrNone(firstPresent(object, {"subscription"})));
  p.referralStats = ReferralStats::fromJson(objectOrNone(firstPresent(object, {"referralStats"})));
  p.referralLink = text(firstPresent(object, {"referralLink"}));
  p.partnerProgram = PartnerProgram::fromJson(objectOrNone(firstPresent(object, {"partnerProgram"})));
  p.trialUsed = boolean(firstPresent(object, {"trialUsed"}));
  return p;
}

// The result carries both tokens as they are; call withoutSession() first where they must not go
// along.
Json UserProfile::toJson() const {
  Json j = Json::object();
  j["id"] = optionalToJson(id);
  j["email"] = email;
  j["displayName"] = optionalToJson(displayName);
  j["avatarUrl"] = optionalToJson(avatarUrl);
  j["backendToken"] = optionalToJson(backendToken);
  j["backendRefreshToken"] = optionalToJson(backendRefreshToken);
  j["backendTokenExpiresAt"] = dateToJson(backendTokenExpiresAt);
  j["lastSyncedAt"] = dateToJson(lastSyncedAt);
  j["subscription"] = subscription.toJson();
  j["referralStats"] = referralStats.toJson();
  j["referralLink"] = optionalToJson(referralLink);
  j["partnerProgram"] = partnerProgram.toJson();
  j["trialUsed"] = optionalToJson(trialUsed);
  return j;
}

// An argument left out keeps the old value, so this cannot clear a token; withoutSession() does
// that.
UserProfile UserProfile::copyWith(std::optional<std::string> token, std::optional<std::string> refreshToken,
                                  std::optional<DateTime> expiresAt) const {
  UserProfile copy = *this;
  if (token) copy.backendToken = std::move(token);
  if (refreshToken) copy.backendRefreshToken = std::move(refreshToken);
  if (expiresAt) copy.backendTokenExpiresAt = expiresAt;
  return copy;
}

UserProfile UserProfile::withoutSession() const {
  UserProfile copy = *this;
  copy.backendToken.reset();
  copy.backendRefreshToken.reset();
  copy.backendTokenExpiresAt.reset();
  return copy;
}

// A name of "  Ann " gives "Ann", and one of spaces only gives the email, which is returned
// untrimmed.
std::string UserProfile::displayLabel() const {
  if (displayName) {
    std::string trimmed = trimUnicode(*displayName);
    if (!trimmed.empty()) return trimmed;
  }
  return email;
}

// Only the presence of a token that is not blank counts; its expiry is not looked at, so an
// expired session still reads as connected.
bool UserProfile::isConnectedToBackend() const { return backendToken && !trimUnicode(*backendToken).empty(); }

}  // namespace app
