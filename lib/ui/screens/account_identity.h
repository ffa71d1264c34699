// Which account the data a screen shows belongs to: the account id, or its e-mail when the
// backend gave no id. A new sign-in of the same account keeps it; another account changes it.
#pragma once

#include <optional>
#include <string>

#include "lib/account/user_profile.h"

namespace app {

inline std::string accountKeyOf(const UserProfile& user) {
  if (user.id && !user.id->empty()) return "id:" + *user.id;
  return "email:" + user.email;
}

inline std::optional<std::string> accountKeyOf(const std::optional<UserProfile>& user) {
  if (!user) return std::nullopt;
  return accountKeyOf(*user);
}

}  // namespace app
