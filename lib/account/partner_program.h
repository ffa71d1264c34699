// Partner (referral) balances of the account. Amounts keep the JSON kind they arrived in.
#pragma once

#include <cstdint>
#include <variant>

#include "lib/utils/json_fields.h"

namespace app {

// A whole number stays whole, a real stays real.
using JsonNumber = std::variant<int64_t, double>;

struct PartnerProgram {
  int64_t invitedUsers = 0;
  int64_t activeReferrals = 0;
  JsonNumber holdRub = int64_t{0};
  JsonNumber availableRub = int64_t{0};
  JsonNumber withdrawRequestedRub = int64_t{0};
  JsonNumber withdrawnRub = int64_t{0};
  JsonNumber spentRub = int64_t{0};
  JsonNumber dayPriceRub = int64_t{0};
  int64_t canBuyDays = 0;

  // Snake-case keys first, then their camel-case twins; null or a missing object gives zeros.
  // A value of the wrong type throws FormatError.
  static PartnerProgram fromJson(const Json* object);
  Json toJson() const;
  bool operator==(const PartnerProgram&) const = default;
};

}  // namespace app
