/*
 * Checks the ordering that lets any kind of value serve as a map key, the integer helpers and the
 * choice of type for a text literal. Keys sort by kind first and by value within a kind.
 */
#include "toolkit/channels/encodable_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace toolkit {
namespace {

TEST(EncodableValue, MapKeysOrderByKindThenValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EncodableMap map;
  // Fourteen keys go in and NaN occurs twice, so thirteen remain.
  for (const EncodableValue& key :
       {EncodableValue("b"), EncodableValue("a"), EncodableValue(int64_t{1}),
        EncodableValue(int32_t{2}), EncodableValue(int32_t{1}), EncodableValue(),
        EncodableValue(nan), EncodableValue(-0.0), EncodableValue(0.0),
        EncodableValue(EncodableList{int32_t{1}}), EncodableValue(EncodableList{}),
        EncodableValue(nan), EncodableValue(true), EncodableValue(false)}) {
    map[key] = int32_t{0};
  }
  std::vector<EncodableValue> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  ASSERT_EQ(keys.size(), 13u) << "NaN keys collapse into one, -0 and +0 stay apart";
  EXPECT_TRUE(keys[0].IsNull());
  EXPECT_EQ(keys[1], EncodableValue(false));
  EXPECT_EQ(keys[2], EncodableValue(true));
  EXPECT_EQ(keys[3], EncodableValue(int32_t{1}));
  EXPECT_EQ(keys[4], EncodableValue(int32_t{2}));
  // The 64-bit 1 comes after the 32-bit 2 because the kind decides before the number does.
  EXPECT_EQ(keys[5], EncodableValue(int64_t{1}));
  // -0.0 == 0.0 holds, so only the sign bit tells the two keys apart.
  EXPECT_TRUE(std::signbit(std::get<double>(keys[6])));
  EXPECT_FALSE(std::signbit(std::get<double>(keys[7])));
  // NaN is unequal even to itself, so an equality check would fail here.
  EXPECT_TRUE(std::isnan(std::get<double>(keys[8])));
  EXPECT_EQ(keys[9], EncodableValue("a"));
  EXPECT_EQ(keys[10], EncodableValue("b"));
  EXPECT_EQ(keys[11], EncodableValue(EncodableList{}));
  EXPECT_EQ(keys[12], EncodableValue(EncodableList{int32_t{1}}));
}

TEST(EncodableValue, IntegerHelpers) {
  // The ends of the 32-bit range stay int32_t; one step beyond either end gives int64_t.
  EXPECT_TRUE(std::holds_alternative<int32_t>(EncodableValue::FromInteger(2147483647)));
  EXPECT_TRUE(std::holds_alternative<int32_t>(EncodableValue::FromInteger(-2147483648LL)));
  EXPECT_TRUE(std::holds_alternative<int64_t>(EncodableValue::FromInteger(2147483648LL)));
  EXPECT_TRUE(std::holds_alternative<int64_t>(EncodableValue::FromInteger(-2147483649LL)));
  EXPECT_EQ(EncodableValue(int32_t{-5}).IntegerValue(), -5);
  EXPECT_EQ(EncodableValue(int64_t{1} << 40).IntegerValue(), int64_t{1} << 40);
  // Neither a double with a whole value nor text made of digits counts as an integer.
  EXPECT_EQ(EncodableValue(1.0).IntegerValue(), std::nullopt);
  EXPECT_EQ(EncodableValue("1").IntegerValue(), std::nullopt);
}

TEST(EncodableValue, TextLiteralIsAStringNotABool) {
  // A char pointer converts to bool by a built-in conversion, which C++ prefers to the one through
  // std::string, so the type has to direct literals to text itself.
  EXPECT_TRUE(std::holds_alternative<std::string>(EncodableValue("x")));
}

}  // namespace
}  // namespace toolkit
