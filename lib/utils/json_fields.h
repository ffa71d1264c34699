// Strict reading of the application's stored JSON objects (keys in a fixed order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace app {

using Json = nlohmann::ordered_json;

// The value under `key`, or null when it is missing or JSON null.
const Json* presentField(const Json& object, std::string_view key);

// Each throws FormatError naming the key when a required value is missing or a present value
// has another type. Integers must be JSON integers that fit.
std::string requireString(const Json& object, std::string_view key);
std::optional<std::string> optionalString(const Json& object, std::string_view key);
int requireInt(const Json& object, std::string_view key);
std::optional<int> optionalInt(const Json& object, std::string_view key);
bool requireBool(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);

// Null for none.
Json optionalToJson(const std::optional<std::string>& value);
Json optionalToJson(const std::optional<int>& value);
Json optionalToJson(const std::optional<int64_t>& value);
Json optionalToJson(const std::optional<bool>& value);

// Compact text; invalid UTF-8 in strings becomes U+FFFD instead of failing.
std::string dumpCompact(const Json& value);

}  // namespace app
