#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace toolkit {
class EncodableValue;
}  // namespace toolkit

// Map keys are ordered by kind first, then by value (doubles by their total order), so any
// decoded map is a valid std::map. Relational operators on EncodableValue itself are not offered:
// std::variant's three-way comparison cannot be formed for a recursive variant.
template <>
struct std::less<toolkit::EncodableValue> {
  bool operator()(const toolkit::EncodableValue& a, const toolkit::EncodableValue& b) const;
};

namespace toolkit {

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                      std::vector<uint8_t>, EncodableList, EncodableMap>;

// One value of the standard codec. The alternatives' order is fixed: kinds compare by it.
class EncodableValue : public EncodableVariant {
 public:
  using EncodableVariant::EncodableVariant;
  EncodableValue() = default;
  EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}

  // The narrowest integer kind that holds value: int32 when it fits, else int64.
  static EncodableValue FromInteger(int64_t value);

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }
  // The value of an int32 or int64; empty for every other kind.
  std::optional<int64_t> IntegerValue() const;

  // Negative, zero or positive as a sorts before, with or after b.
  static int Compare(const EncodableValue& a, const EncodableValue& b);
};

// The value under a text key; none when the key is missing or holds null.
const EncodableValue* FindValue(const EncodableMap& map, const std::string& key);

}  // namespace toolkit
