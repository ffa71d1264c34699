/*
 * Checks how loosely typed call arguments become settings, routing rules and address lists. The
 * typed readers come first, since the later conversions face the same question of a value that is
 * absent or has the wrong type. Most malformed input is ignored or replaced by a default, while an
 * MTU outside its bounds refuses the whole call. Process and site rules both arrive under
 * "entries" but are cleaned differently, which the two tests show side by side.
 */
#include "plugin/channel_arguments.h"

#include <gtest/gtest.h>

#include "plugin/process_status.h"
#include "tests/plugin/plugin_test_support.h"

namespace quorvel {
namespace {

using testing::Map;
using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

// The reference points into the value passed in, so that value must live as long as the map is
// used; a temporary is good until the end of its full expression. A value that holds no map makes
// std::get throw.
const EncodableMap& AsMap(const EncodableValue& value) { return std::get<EncodableMap>(value); }

// Readers tell an empty text from an absent one, and don't convert between text and numbers. The
// exception is a flag, which also takes integers: zero is false and any of the nonzero values here
// is true.
TEST(ArgumentReaders, WrongTypesCountAsAbsent) {
  const EncodableValue args = Map({{"text", "a"},
                                   {"empty", ""},
                                   {"small", int32_t{-7}},
                                   {"large", int64_t{0x100000005}},
                                   {"flag", true},
                                   {"zero", int64_t{0}},
                                   {"real", 1.5},
                                   {"none", EncodableValue()}});
  const EncodableMap& map = AsMap(args);
  EXPECT_EQ(GetStringArg(map, "text"), "a");
  EXPECT_EQ(GetStringArg(map, "empty"), "");
  for (const char* key : {"small", "flag", "real", "none", "missing"}) EXPECT_FALSE(GetStringArg(map, key)) << key;
  EXPECT_EQ(GetIntArg(map, "small"), -7);
  // 0x100000005 is 2^32 + 5, so 5 remains. A caller that has a range to enforce must therefore
  // look at the full value before this narrowing.
  EXPECT_EQ(GetIntArg(map, "large"), 5) << "a 64-bit value keeps its low 32 bits";
  for (const char* key : {"text", "flag", "real", "none", "missing"}) EXPECT_FALSE(GetIntArg(map, key)) << key;
  EXPECT_EQ(GetBoolArg(map, "flag"), true);
  EXPECT_EQ(GetBoolArg(map, "small"), true);
  EXPECT_EQ(GetBoolArg(map, "large"), true);
  EXPECT_EQ(GetBoolArg(map, "zero"), false);
  for (const char* key : {"text", "real", "none", "missing"}) EXPECT_FALSE(GetBoolArg(map, key)) << key;
}

// The key's type is part of the lookup, so an entry under the integer 1 isn't found under the text
// "1".
TEST(ArgumentReaders, IntegerKeysAreNotTextKeys) {
  EncodableMap map;
  map.insert_or_assign(EncodableValue(int32_t{1}), EncodableValue("one"));
  EXPECT_FALSE(GetStringArg(map, "1"));
}

// A text that is empty or a value of the wrong type leaves the field as it was and is no refusal,
// even for the MTU given as "1400". The bounds 1 and 2147483647 are both accepted.
TEST(TunSettingsArguments, ReplaceOnlyWhatIsGiven) {
  struct Case {
    const char* name;
    EncodableValue args;
    std::string primary;
    std::string secondary;
    int32_t mtu;
    bool selective;
  };
  const std::vector<Case> cases = {
      {"empty map", Map({}), "1.1.1.1", "1.0.0.1", 1500, false},
      {"dns", Map({{"primaryDns", "8.8.8.8"}, {"secondaryDns", "8.8.4.4"}}), "8.8.8.8", "8.8.4.4", 1500, false},
      {"empty dns keeps", Map({{"primaryDns", ""}, {"secondaryDns", int32_t{3}}}), "1.1.1.1", "1.0.0.1", 1500, false},
      {"mtu", Map({{"mtu", int32_t{1400}}}), "1.1.1.1", "1.0.0.1", 1400, false},
      {"mtu 1", Map({{"mtu", int32_t{1}}}), "1.1.1.1", "1.0.0.1", 1, false},
      {"largest mtu", Map({{"mtu", int64_t{2147483647}}}), "1.1.1.1", "1.0.0.1", 2147483647, false},
      {"mtu as text", Map({{"mtu", "1400"}}), "1.1.1.1", "1.0.0.1", 1500, false},
      {"flag as integer", Map({{"selectiveRouting", int32_t{1}}}), "1.1.1.1", "1.0.0.1", 1500, true},
      {"flag as text", Map({{"selectiveRouting", "true"}}), "1.1.1.1", "1.0.0.1", 1500, false},
  };
  for (const Case& c : cases) {
    TunSettings settings;
    // Present beforehand to show that these arguments leave the process rules alone.
    settings.processRouting = {{"name", "a.exe", "proxy"}};
    EXPECT_EQ(ApplyTunSettingsArguments(AsMap(c.args), &settings), std::nullopt) << c.name;
    EXPECT_EQ(settings.primaryDns, c.primary) << c.name;
    EXPECT_EQ(settings.secondaryDns, c.secondary) << c.name;
    EXPECT_EQ(settings.mtu, c.mtu) << c.name;
    EXPECT_EQ(settings.selectiveRouting, c.selective) << c.name;
    EXPECT_EQ(settings.processRouting.size(), 1u) << c.name;
  }
}

// An MTU the settings screen would not send is refused with its code, and nothing of the call
// is taken, the other values included.
TEST(TunSettingsArguments, AnMtuOutOfBoundsIsRefusedWhole) {
  // The wide values catch a check made after narrowing to 32 bits: 0x1000005DC would turn into
  // 0x5DC, which is 1500 and in range. 2147483648 is one above the upper bound.
  for (const EncodableValue& mtu : {EncodableValue(int32_t{0}), EncodableValue(int32_t{-7}),
                                    EncodableValue(int64_t{2147483648}), EncodableValue(int64_t{0x1000005DC}),
                                    EncodableValue(int64_t{-4294967296})}) {
    TunSettings settings;
    const auto refusal = ApplyTunSettingsArguments(
        AsMap(Map({{"primaryDns", "8.8.8.8"}, {"mtu", mtu}, {"selectiveRouting", true}})), &settings);
    ASSERT_TRUE(refusal) << *mtu.IntegerValue();
    EXPECT_STREQ(refusal->code, "INVALID_MTU");
    EXPECT_EQ(refusal->message, "The MTU must be a whole number from 1 to 2147483647");
    // Comparing the serialized forms covers the DNS and the flag together, so a value applied
    // before the MTU was refused would show here.
    EXPECT_EQ(SerializeTunSettings(settings), SerializeTunSettings(TunSettings{})) << *mtu.IntegerValue();
  }
}

EncodableValue Entries(EncodableList entries) { return Map({{"entries", std::move(entries)}}); }

// PATH is lowered to path, while the unknown type exe and a missing type both become name. Values
// and modes are kept as written, so the spaces around d.exe and the capital in Block remain; an
// absent or empty mode turns into proxy. Entries with an empty or non-text value, and items that
// aren't maps, are dropped.
TEST(ProcessRoutingArguments, NormaliseTypesDropEmptyValuesDefaultMode) {
  const EncodableValue args = Entries({Map({{"type", "PATH"}, {"value", "C:\\a.exe"}}),
                                       Map({{"type", "exe"}, {"value", "b.exe"}, {"mode", "direct"}}),
                                       Map({{"value", "c.exe"}, {"mode", "Block"}}),
                                       Map({{"type", "name"}, {"value", ""}}),
                                       Map({{"type", "name"}, {"value", int32_t{5}}}),
                                       Map({{"type", "name"}, {"value", " d.exe "}, {"mode", ""}}),
                                       EncodableValue("e.exe")});
  const std::vector<ProcessRoutingRule> rules = ProcessRulesFromArguments(AsMap(args));
  const std::vector<std::vector<std::string>> expected = {{"path", "C:\\a.exe", "proxy"},
                                                          {"name", "b.exe", "direct"},
                                                          {"name", "c.exe", "Block"},
                                                          {"name", " d.exe ", "proxy"}};
  ASSERT_EQ(rules.size(), expected.size());
  for (size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ((std::vector<std::string>{rules[i].type, rules[i].value, rules[i].mode}), expected[i]) << i;
  }
  // Missing, wrongly typed and empty entries all give an empty rule list, not an error.
  for (const EncodableValue& cleared : {Map({}), Map({{"entries", "x"}}), Entries({})}) {
    EXPECT_TRUE(ProcessRulesFromArguments(AsMap(cleared)).empty());
  }
}

// Seven entries give four rules: ip_cidr, a non-text type and a blank value are dropped. Unlike
// process rules, values are trimmed and modes lowered. A usable list under "values" wins over
// "value", as the absence of ignored.com shows.
TEST(SiteRoutingArguments, ValidateTypesTrimValuesAndLowerModes) {
  const EncodableValue args =
      Entries({Map({{"type", "Domain_SUFFIX"}, {"value", "  example.com\n"}}),
               Map({{"type", "domain"}, {"values", EncodableList{"a.com", " ", int32_t{1}, "\tb.com"}},
                    {"value", "ignored.com"}, {"mode", "DIRECT"}}),
               Map({{"type", "domain_keyword"}, {"values", EncodableList{" "}}, {"value", "kw"}, {"mode", ""}}),
               Map({{"type", "ip_cidr"}, {"value", "10.0.0.0/8"}}),
               Map({{"type", int32_t{1}}, {"value", "x.com"}}),
               Map({{"type", "domain"}, {"value", " "}}),
               Map({{"type", "domain_regex"}, {"value", "^a$"}, {"mode", int32_t{2}}})});
  const std::vector<SiteRoutingRule> rules = SiteRulesFromArguments(AsMap(args));
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[0].type, "domain_suffix");
  EXPECT_EQ(rules[0].values, std::vector<std::string>{"example.com"});
  EXPECT_EQ(rules[0].mode, "proxy");
  EXPECT_EQ(rules[1].values, (std::vector<std::string>{"a.com", "b.com"}));
  EXPECT_EQ(rules[1].mode, "direct");
  EXPECT_EQ(rules[2].values, std::vector<std::string>{"kw"}) << "no value from the list: the text is used";
  // An empty mode is kept as given here, whereas a missing or non-text mode becomes proxy, as
  // rules 0 and 3 show.
  EXPECT_EQ(rules[2].mode, "");
  EXPECT_EQ(rules[3].mode, "proxy");
  EXPECT_TRUE(SiteRulesFromArguments(AsMap(Map({}))).empty());
}

// This step filters by type alone, so "word" passes through even though ParseBypassAddresses would
// drop such a text. Arguments that aren't a map give an empty list.
TEST(BypassArguments, OnlyTextItemsOfTheList) {
  EXPECT_EQ(BypassAddressTexts(Map({{"ips", EncodableList{"1.2.3.4", int32_t{5}, "word"}}})),
            (std::vector<std::string>{"1.2.3.4", "word"}));
  EXPECT_TRUE(BypassAddressTexts(Map({{"ips", "1.2.3.4"}})).empty());
  EXPECT_TRUE(BypassAddressTexts(EncodableValue(EncodableList{"1.2.3.4"})).empty());
}

TEST(XrayStatus, BothOneOrNone) {
  EXPECT_STREQ(XrayStatusText(true, true), "running");
  EXPECT_STREQ(XrayStatusText(true, false), "partial");
  EXPECT_STREQ(XrayStatusText(false, true), "partial");
  EXPECT_STREQ(XrayStatusText(false, false), "stopped");
}

}  // namespace
}  // namespace quorvel
