/*
 * Reads typed fields out of a parsed JSON object and turns optional values back into JSON. Each
 * getter looks its key up through presentField, which treats a missing key and a JSON null alike:
 * the required getters then throw, the optional ones return none. A present value of another type
 * makes both kinds throw a FormatError that names the key but not the value. Nothing is converted
 * between types, so the text "5" is no integer.
 */
#include "lib/utils/json_fields.h"

#include <limits>

#include "lib/utils/format_error.h"

namespace app {
namespace {

[[noreturn]] void wrongType(std::string_view key, const char* expected) {
  throw FormatError("\"" + std::string(key) + "\" is not " + expected);
}

const Json& required(const Json& object, std::string_view key) {
  const Json* value = presentField(object, key);
  if (value == nullptr) throw FormatError("Missing required key \"" + std::string(key) + "\"");
  return *value;
}

// The range is checked in the width the library stores, before narrowing: 4294967296 read straight
// as a 32-bit int could come out as 0. A number such as 1.0 is stored as floating point and
// refused.
int toInt(const Json& value, std::string_view key) {
  if (!value.is_number_integer()) wrongType(key, "an integer");
  // The parser stores non-negative integers as unsigned, so one above the int64_t range must be
  // compared as unsigned; read as signed it could turn negative.
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())) wrongType(key, "an integer in range");
  } else {
    const int64_t v = value.get<int64_t>();
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) wrongType(key, "an integer in range");
  }
  return value.get<int>();
}

}  // namespace

const Json* presentField(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  // The pointer leads into the object itself, so it holds only while that object lives and is not
  // changed.
  return &*it;
}

std::string requireString(const Json& object, std::string_view key) {
  const Json& value = required(object, key);
  if (!value.is_string()) wrongType(key, "a text");
  return value.get<std::string>();
}

std::optional<std::string> optionalString(const Json& object, std::string_view key) {
  const Json* value = presentField(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) wrongType(key, "a text");
  return value->get<std::string>();
}

int requireInt(const Json& object, std::string_view key) { return toInt(required(object, key), key); }

std::optional<int> optionalInt(const Json& object, std::string_view key) {
  const Json* value = presentField(object, key);
  if (value == nullptr) return std::nullopt;
  return toInt(*value, key);
}

bool requireBool(const Json& object, std::string_view key) {
  const Json& value = required(object, key);
  if (!value.is_boolean()) wrongType(key, "a boolean");
  return value.get<bool>();
}

std::optional<bool> optionalBool(const Json& object, std::string_view key) {
  const Json* value = presentField(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) wrongType(key, "a boolean");
  return value->get<bool>();
}

Json optionalToJson(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }
Json optionalToJson(const std::optional<int>& value) { return value ? Json(*value) : Json(nullptr); }
Json optionalToJson(const std::optional<int64_t>& value) { return value ? Json(*value) : Json(nullptr); }
Json optionalToJson(const std::optional<bool>& value) { return value ? Json(*value) : Json(nullptr); }

std::string dumpCompact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace app
