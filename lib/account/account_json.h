// Strict readers of the account answers: the first present key wins, a present value of the
// wrong type throws FormatError naming the key (never the value).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "lib/account/partner_program.h"
#include "lib/utils/json_fields.h"

namespace app::account_json {

// The first of `keys` whose value is present and not null, with the key it stood under.
struct Found {
  const Json* value = nullptr;
  std::string_view key;
};
Found firstPresent(const Json& object, std::initializer_list<std::string_view> keys);

std::optional<std::string> text(const Found& found);
std::optional<int64_t> integer(const Found& found);
std::optional<JsonNumber> number(const Found& found);
std::optional<bool> boolean(const Found& found);
// A text as it is, a number as its decimal text; none when absent.
std::optional<std::string> textForm(const Found& found);

Json numberToJson(const JsonNumber& value);

}  // namespace app::account_json
