/*
 * Gives EncodableValue a total order, so that it can serve as a map key, and adds lookup and
 * integer helpers. Compare() first orders by the variant's alternative, then by content, calling
 * itself for lists and maps; std::less rests on it.
 */
#include "toolkit/channels/encodable_value.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace toolkit {
namespace {

// Orders doubles totally (-NaN < -inf < ... < -0 < +0 < ... < +inf < NaN) by their bits.
int64_t TotalOrderKey(double value) {
  const auto bits = std::bit_cast<int64_t>(value);
  // Flips all bits but the sign, so that larger negative magnitudes sort lower: -0 gets key -1,
  // just below +0 with key 0. A NaN equals itself, which plain < on doubles cannot give a map.
  return bits < 0 ? bits ^ std::numeric_limits<int64_t>::max() : bits;
}

template <typename T>
int CompareScalars(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

template <typename Range, typename ElementCompare>
int CompareRanges(const Range& a, const Range& b, ElementCompare compare) {
  auto ia = a.begin();
  auto ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    if (const int c = compare(*ia, *ib); c != 0) return c;
  }
  // A prefix sorts first: [1, 2] comes before [1, 2, 0].
  return CompareScalars(a.size(), b.size());
}

}  // namespace

EncodableValue EncodableValue::FromInteger(int64_t value) {
  // 2147483647 becomes an int32_t, 2147483648 stays an int64_t. Compare() treats the two types as
  // different, so as map keys 5 and 5 in different widths do not match.
  if (value >= std::numeric_limits<int32_t>::min() &&
      value <= std::numeric_limits<int32_t>::max()) {
    return EncodableValue(static_cast<int32_t>(value));
  }
  return EncodableValue(value);
}

const EncodableValue* FindValue(const EncodableMap& map, const std::string& key) {
  const auto it = map.find(EncodableValue(key));
  // An absent key and a null value look the same to the caller. The pointer points into the map
  // and lasts only as long as the entry.
  return it == map.end() || it->second.IsNull() ? nullptr : &it->second;
}

std::optional<int64_t> EncodableValue::IntegerValue() const {
  if (const auto* v = std::get_if<int32_t>(this)) return *v;
  if (const auto* v = std::get_if<int64_t>(this)) return *v;
  return std::nullopt;
}

int EncodableValue::Compare(const EncodableValue& a, const EncodableValue& b) {
  if (a.index() != b.index()) return CompareScalars(a.index(), b.index());
  return std::visit(
      [&b](const auto& left) -> int {
        using T = std::decay_t<decltype(left)>;
        const T& right = std::get<T>(b);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0;
        } else if constexpr (std::is_same_v<T, double>) {
          return CompareScalars(TotalOrderKey(left), TotalOrderKey(right));
        } else if constexpr (std::is_same_v<T, std::string>) {
          return CompareScalars(left.compare(right), 0);
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          return CompareRanges(left, right, CompareScalars<uint8_t>);
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          return CompareRanges(left, right, Compare);
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          return CompareRanges(left, right, [](const auto& x, const auto& y) {
            // Values decide only when the keys are equal.
            const int c = Compare(x.first, y.first);
            return c != 0 ? c : Compare(x.second, y.second);
          });
        } else {
          return CompareScalars(left, right);
        }
      },
      static_cast<const EncodableVariant&>(a));
}

}  // namespace toolkit

bool std::less<toolkit::EncodableValue>::operator()(const toolkit::EncodableValue& a,
                                                    const toolkit::EncodableValue& b) const {
  return toolkit::EncodableValue::Compare(a, b) < 0;
}
