/*
 * Converts the partner balances between JSON and PartnerProgram. Reading accepts two spellings of
 * each key, while writing uses the snake-case one, which reading tries first, so written data can
 * be read back.
 */
#include "lib/account/partner_program.h"

#include "lib/account/account_json.h"

namespace app {

using namespace account_json;

PartnerProgram PartnerProgram::fromJson(const Json* object) {
  PartnerProgram p;
  // A value of another kind, such as a list or a text, also gives the default zeros.
  if (object == nullptr || !object->is_object()) return p;
  const Json& o = *object;
  auto count = [&o](std::string_view snake, std::string_view camel) {
    return integer(firstPresent(o, {snake, camel})).value_or(0);
  };
  // The fallback is an int64_t zero, the same alternative as the field defaults: variants holding
  // int64_t 0 and double 0.0 compare unequal, so a real zero here would break operator== against a
  // default object.
  auto amount = [&o](std::string_view snake, std::string_view camel) {
    return number(firstPresent(o, {snake, camel})).value_or(JsonNumber(int64_t{0}));
  };
  p.invitedUsers = count("invited_users", "invitedUsers");
  p.activeReferrals = count("active_referrals", "activeReferrals");
  p.holdRub = amount("hold_rub", "holdRub");
  p.availableRub = amount("available_rub", "availableRub");
  p.withdrawRequestedRub = amount("withdraw_requested_rub", "withdrawRequestedRub");
  p.withdrawnRub = amount("withdrawn_rub", "withdrawnRub");
  p.spentRub = amount("spent_rub", "spentRub");
  p.dayPriceRub = amount("day_price_rub", "dayPriceRub");
  p.canBuyDays = count("can_buy_days", "canBuyDays");
  return p;
}

Json PartnerProgram::toJson() const {
  Json j = Json::object();
  j["invited_users"] = invitedUsers;
  j["active_referrals"] = activeReferrals;
  j["hold_rub"] = numberToJson(holdRub);
  j["available_rub"] = numberToJson(availableRub);
  j["withdraw_requested_rub"] = numberToJson(withdrawRequestedRub);
  j["withdrawn_rub"] = numberToJson(withdrawnRub);
  j["spent_rub"] = numberToJson(spentRub);
  j["day_price_rub"] = numberToJson(dayPriceRub);
  j["can_buy_days"] = canBuyDays;
  return j;
}

}  // namespace app
