/*
 * Turns one looked-up JSON value into a typed optional. A lookup by firstPresent yields the value
 * with the key it was found under, and a reader then returns nothing for a missing value, converts
 * a fitting one, or throws through wrongType. Found only points into the JSON object and the key
 * text, so both must outlive it.
 */
#include "lib/account/account_json.h"

#include <limits>

#include "lib/utils/format_error.h"

namespace app::account_json {
namespace {

[[noreturn]] void wrongType(std::string_view key, const char* expected) {
  throw FormatError("\"" + std::string(key) + "\" is not " + expected);
}

}  // namespace

Found firstPresent(const Json& object, std::initializer_list<std::string_view> keys) {
  for (auto key : keys) {
    if (const Json* value = presentField(object, key)) return {value, key};
  }
  return {};
}

std::optional<std::string> text(const Found& found) {
  if (found.value == nullptr) return std::nullopt;
  if (!found.value->is_string()) wrongType(found.key, "text");
  return found.value->get<std::string>();
}

std::optional<int64_t> integer(const Found& found) {
  if (found.value == nullptr) return std::nullopt;
  if (!found.value->is_number_integer()) wrongType(found.key, "an integer");
  // Unsigned values are stored apart from signed ones. 9223372036854775808 is one above the
  // int64_t maximum, and without this check it would come out negative.
  if (found.value->is_number_unsigned() &&
      found.value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    wrongType(found.key, "an integer in range");
  }
  return found.value->get<int64_t>();
}

std::optional<JsonNumber> number(const Found& found) {
  if (found.value == nullptr) return std::nullopt;
  if (found.value->is_number_float()) return JsonNumber(found.value->get<double>());
  // The value is known to be present, so integer() either returns a number or throws, and the
  // dereference holds.
  if (found.value->is_number_integer()) return JsonNumber(*integer(found));
  wrongType(found.key, "a number");
}

std::optional<bool> boolean(const Found& found) {
  if (found.value == nullptr) return std::nullopt;
  if (!found.value->is_boolean()) wrongType(found.key, "a boolean");
  return found.value->get<bool>();
}

std::optional<std::string> textForm(const Found& found) {
  if (found.value == nullptr) return std::nullopt;
  if (found.value->is_string()) return found.value->get<std::string>();
  if (found.value->is_number_integer()) return std::to_string(*integer(found));
  // Fractions, booleans, arrays and objects become their JSON text here instead of throwing; an
  // integer outside the int64_t range still throws above.
  return dumpCompact(*found.value);
}

Json numberToJson(const JsonNumber& value) {
  return std::visit([](auto v) { return Json(v); }, value);
}

}  // namespace app::account_json
