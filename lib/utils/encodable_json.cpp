/*
 * Builds a channel value from a JSON value by its type, calling itself for the items of arrays and
 * objects, so the recursion goes as deep as the JSON is nested.
 */
#include "lib/utils/encodable_json.h"

namespace app {

using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

EncodableValue encodableFromJson(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return EncodableValue();
    case Json::value_t::boolean:
      return EncodableValue(value.get<bool>());
    case Json::value_t::number_integer:
      return EncodableValue::FromInteger(value.get<int64_t>());
    case Json::value_t::number_unsigned: {
      const uint64_t number = value.get<uint64_t>();
      // INT64_MAX still goes in as an integer; from 2^63 on the number becomes a double, whose 53
      // bits of precision may lose the lowest digits.
      if (number <= uint64_t(INT64_MAX)) return EncodableValue::FromInteger(int64_t(number));
      return EncodableValue(double(number));
    }
    case Json::value_t::number_float:
      return EncodableValue(value.get<double>());
    case Json::value_t::string:
      return EncodableValue(value.get<std::string>());
    case Json::value_t::binary:
      return EncodableValue(std::vector<uint8_t>(value.get_binary().begin(), value.get_binary().end()));
    case Json::value_t::array: {
      EncodableList list;
      list.reserve(value.size());
      for (const Json& item : value) list.push_back(encodableFromJson(item));
      return EncodableValue(std::move(list));
    }
    case Json::value_t::object: {
      EncodableMap map;
      for (const auto& [key, item] : value.items()) map.emplace(EncodableValue(key), encodableFromJson(item));
      return EncodableValue(std::move(map));
    }
  }
  // The cases above cover the JSON types and all return; this serves only a value outside the
  // enumeration.
  return EncodableValue();
}

}  // namespace app
