// What the settings screens read from the plugin's answers and what they send back.
#include <gtest/gtest.h>

#include <limits>

#include "lib/engine/routing_rules.h"
#include "lib/engine/tun_settings_values.h"
#include "lib/ui/presentation/windows_process_info.h"
#include "lib/utils/base64.h"
#include "lib/utils/format_error.h"
#include "lib/utils/text.h"
#include "plugin/channel_arguments.h"
#include "toolkit/testing/png_writer.h"

namespace app {
namespace {

using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

TEST(TunSettingsValues, FieldsFromAnswersOfEveryShape) {
  struct Case {
    const char* what;
    EncodableValue answer;
    TunSettingsFields fields;
  };
  // An MTU counts as an integer or as a text of digits, blanks around it allowed; 1400.0 is a
  // floating-point value and so gives 1500. The field takes a number beyond 32 bits as it is,
  // although parseMtu would refuse it on sending. An empty DNS text is a stored choice and stays,
  // unlike null.
  const Case cases[] = {
      {"stored values", EncodableMap{{"primaryDns", "9.9.9.9"}, {"secondaryDns", "8.8.4.4"}, {"mtu", 1420}},
       {"9.9.9.9", "8.8.4.4", "1420"}},
      {"mtu as a text of digits", EncodableMap{{"mtu", "1380"}}, {"1.1.1.1", "1.0.0.1", "1380"}},
      {"mtu as a padded text", EncodableMap{{"mtu", " 1280 "}}, {"1.1.1.1", "1.0.0.1", "1280"}},
      {"mtu missing", EncodableMap{{"primaryDns", "9.9.9.9"}}, {"9.9.9.9", "1.0.0.1", "1500"}},
      {"mtu unparsable", EncodableMap{{"mtu", "12a"}}, {"1.1.1.1", "1.0.0.1", "1500"}},
      {"mtu a fraction", EncodableMap{{"mtu", 1400.0}}, {"1.1.1.1", "1.0.0.1", "1500"}},
      {"mtu a flag", EncodableMap{{"mtu", true}}, {"1.1.1.1", "1.0.0.1", "1500"}},
      {"mtu 64-bit", EncodableMap{{"mtu", int64_t(5'000'000'000)}}, {"1.1.1.1", "1.0.0.1", "5000000000"}},
      {"null answer", EncodableValue(), {"1.1.1.1", "1.0.0.1", "1500"}},
      {"null DNS", EncodableMap{{"primaryDns", EncodableValue()}}, {"1.1.1.1", "1.0.0.1", "1500"}},
      {"empty DNS kept", EncodableMap{{"secondaryDns", ""}}, {"1.1.1.1", "", "1500"}},
  };
  for (const Case& c : cases) {
    const TunSettingsFields fields = tunFieldsFromAnswer(c.answer);
    EXPECT_EQ(fields.primaryDns, c.fields.primaryDns) << c.what;
    EXPECT_EQ(fields.secondaryDns, c.fields.secondaryDns) << c.what;
    EXPECT_EQ(fields.mtu, c.fields.mtu) << c.what;
  }
}

// A wrong container or a DNS entry that is no text fails the whole answer, whereas an odd MTU
// merely falls back. Both readers must agree on this.
TEST(TunSettingsValues, AnswersThatCannotBeReadFail) {
  const EncodableValue bad[] = {
      EncodableValue("not a map"),
      EncodableValue(EncodableList{}),
      EncodableMap{{"primaryDns", 1}},
      EncodableMap{{"secondaryDns", EncodableList{"1.1.1.1"}}},
  };
  for (const EncodableValue& answer : bad) {
    EXPECT_THROW(tunFieldsFromAnswer(answer), FormatError);
    EXPECT_THROW(tunValuesFromAnswer(answer), FormatError);
  }
}

// A flag counts as set when it is true or a non-zero integer, so -3 is on; the text "true" and
// null are off.
TEST(TunSettingsValues, CardReadsTheFlagOfAnyKind) {
  const std::pair<EncodableValue, bool> flags[] = {
      {true, true}, {false, false}, {1, true}, {0, false}, {int64_t(-3), true}, {"true", false}, {EncodableValue(), false},
  };
  for (const auto& [flag, expected] : flags) {
    EXPECT_EQ(tunValuesFromAnswer(EncodableMap{{"selectiveRouting", flag}}).selectiveRouting, expected);
  }
  const TunSettingsValues values =
      tunValuesFromAnswer(EncodableMap{{"primaryDns", "9.9.9.9"}, {"mtu", "1400"}, {"selectiveRouting", true}});
  EXPECT_EQ(values.primaryDns, "9.9.9.9");
  EXPECT_EQ(values.secondaryDns, "1.0.0.1");
  EXPECT_EQ(values.mtu, 1400);
  // The card sends back all four keys, with the MTU as a number even though the answer held the
  // text "1400", and with the secondary DNS filled in from its default.
  EXPECT_EQ(tunCardArguments(values), EncodableValue(EncodableMap{{"primaryDns", "9.9.9.9"},
                                                                  {"secondaryDns", "1.0.0.1"},
                                                                  {"mtu", 1400},
                                                                  {"selectiveRouting", true}}));
}

// The payload is the three trimmed texts joined by bars, so adding a blank to a field does not
// count as a change. Empty fields keep their places, which is why three of them still give two
// bars.
TEST(TunSettingsValues, PayloadComparesTrimmedTexts) {
  EXPECT_EQ(tunFieldsPayload({" 1.1.1.1", "1.0.0.1 ", "\t1500\n"}), "1.1.1.1|1.0.0.1|1500");
  EXPECT_EQ(tunFieldsPayload({"", "", ""}), "||");
}

// The whole trimmed text must be a decimal integer from 1 to 2147483647; a leading plus is
// allowed. There is no tighter upper limit, so 9000000 passes, while exponents, hexadecimal and
// thousands separators are refused.
TEST(TunSettingsValues, MtuAcceptance) {
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"-1500", std::nullopt},
      {"abc", std::nullopt},
      {"15oo", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"1500", 1500},
      {" 1400 ", 1400},
      {"+1280", 1280},
      {"1", 1},
      {"65535", 65535},
      {"9000000", 9000000},
      {"2147483647", std::numeric_limits<int32_t>::max()},
      {"2147483648", std::nullopt},
      {"4294968796", std::nullopt},  // would keep 1500 in its low 32 bits
      {"99999999999999999999", std::nullopt},
      {"1e3", std::nullopt},
      {"0x5dc", std::nullopt},
      {"1,500", std::nullopt},
  };
  // The quotes in the message make blank and empty inputs visible when a case fails.
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseMtu(text), expected) << '"' << text << '"';
}

// One bound for both sides: the runner takes every MTU the screen sends and refuses every other.
TEST(TunSettingsValues, TheRunnerTakesExactlyTheMtusTheScreenSends) {
  // The values lie on both sides of each bound, at 0 and 1 and at 2147483647 and 2147483648. Two
  // more would look like 0 and 1500 if cut to 32 bits, so a narrowing before the range check would
  // show.
  for (const int64_t mtu : {std::numeric_limits<int64_t>::min(), int64_t{-4294967296}, int64_t{-1}, int64_t{0},
                            int64_t{1}, int64_t{1500}, int64_t{std::numeric_limits<int32_t>::max()},
                            int64_t{2147483648}, int64_t{4294968796}, std::numeric_limits<int64_t>::max()}) {
    const bool sent = parseMtu(std::to_string(mtu)).has_value();
    quorvel::TunSettings settings;
    // The call returns something that tests false on success, hence the negation.
    const bool stored = !quorvel::ApplyTunSettingsArguments(EncodableMap{{"mtu", EncodableValue::FromInteger(mtu)}}, &settings);
    EXPECT_EQ(sent, stored) << mtu;
    // Being accepted is not enough: the stored number must equal the one sent.
    if (stored) EXPECT_EQ(settings.mtu, mtu);
  }
}

// Type and mode are read without regard to case; an unknown or missing type becomes "name" and an
// unknown or missing mode "proxy". Entries that are no map or have a blank or missing value are
// skipped, so seven entries give four rules, in their order.
TEST(RoutingRules, ProcessRulesLoadNormalised) {
  const EncodableValue answer = EncodableMap{{"entries", EncodableList{
      EncodableMap{{"type", "PATH"}, {"value", "C:\\Apps\\a.exe"}, {"mode", "Direct"}},
      EncodableMap{{"type", "Name"}, {"value", " chrome.exe "}, {"mode", "BLOCK"}},
      EncodableMap{{"type", "other"}, {"value", "b.exe"}, {"mode", "sideways"}},
      EncodableMap{{"value", "c.exe"}},
      EncodableMap{{"type", "name"}, {"value", "   "}, {"mode", "direct"}},
      EncodableValue("not a map"),
      EncodableMap{{"type", "path"}},
  }}};
  const std::vector<WindowsRouteEntry> expected = {
      {"path", "C:\\Apps\\a.exe", "direct"},
      {"name", "chrome.exe", "block"},
      {"name", "b.exe", "proxy"},
      {"name", "c.exe", "proxy"},
  };
  EXPECT_EQ(processRulesFromAnswer(answer), expected);
  // No answer, no entries and null entries all mean an empty list, not an error.
  EXPECT_TRUE(processRulesFromAnswer(EncodableValue()).empty());
  EXPECT_TRUE(processRulesFromAnswer(EncodableMap{}).empty());
  EXPECT_TRUE(processRulesFromAnswer(EncodableMap{{"entries", EncodableValue()}}).empty());
}

// An entry that is no map is skipped, but a map with a field of the wrong kind fails the whole
// answer, so one such rule makes the list unreadable.
TEST(RoutingRules, ProcessAnswersThatCannotBeReadFail) {
  const EncodableValue bad[] = {
      EncodableValue(1),
      EncodableMap{{"entries", "x"}},
      EncodableMap{{"entries", EncodableList{EncodableMap{{"type", 1}, {"value", "a.exe"}}}}},
      EncodableMap{{"entries", EncodableList{EncodableMap{{"value", true}}}}},
      EncodableMap{{"entries", EncodableList{EncodableMap{{"value", "a.exe"}, {"mode", 2}}}}},
      // Read before the blank value leaves the rule out.
      EncodableMap{{"entries", EncodableList{EncodableMap{{"value", " "}, {"mode", 2}}}}},
  };
  for (const EncodableValue& answer : bad) EXPECT_THROW(processRulesFromAnswer(answer), FormatError);
}

// Outer blanks go and blank rules are dropped, but the blank inside a path stays. Duplicates and
// order are kept, so chrome.exe appears twice.
TEST(RoutingRules, ProcessPayloadTrimsAndLeavesBlankRulesOut) {
  const std::vector<WindowsRouteEntry> entries = {
      {"name", "  chrome.exe ", "proxy"}, {"name", "   ", "direct"}, {"path", "C:\\a b\\c.exe", "block"},
      {"name", "chrome.exe", "proxy"},
  };
  // These are raw strings, so the doubled backslashes are JSON's escape for a single one in the
  // path.
  EXPECT_EQ(dumpCompact(processRoutingPayload(entries)),
            R"([{"type":"name","value":"chrome.exe","mode":"proxy"},{"type":"path","value":"C:\\a b\\c.exe","mode":"block"},)"
            R"({"type":"name","value":"chrome.exe","mode":"proxy"}])");
  EXPECT_EQ(dumpCompact(processRoutingPayload({})), "[]");
  const EncodableValue arguments = routingArguments(processRoutingPayload({{"path", "C:\\x.exe", "direct"}}));
  EXPECT_EQ(arguments, EncodableValue(EncodableMap{
                           {"entries", EncodableList{EncodableMap{{"type", "path"}, {"value", "C:\\x.exe"}, {"mode", "direct"}}}}}));
}

// The "value" text is used only when "values" is no list. An empty list still counts as a list, so
// the rule with "fallback.test" is dropped. Inside a list, null and blank items go and the number
// 42 becomes a text; an unknown type such as "geosite" becomes "domain".
TEST(RoutingRules, SiteRulesLoadNormalised) {
  const EncodableValue answer = EncodableMap{{"entries", EncodableList{
      EncodableMap{{"type", "DOMAIN_SUFFIX"}, {"values", EncodableList{"  example.com  ", ""}}, {"mode", "Direct"}},
      EncodableMap{{"type", "geosite"}, {"values", EncodableList{"a.test", EncodableValue(), 42}}, {"mode", "block"}},
      EncodableMap{{"type", "domain_keyword"}, {"value", " ads "}},
      EncodableMap{{"type", "domain_regex"}, {"values", EncodableList{" ", "\t"}}},
      EncodableMap{{"type", "domain"}, {"values", EncodableList{}}, {"value", "fallback.test"}},
      EncodableMap{{"values", "not a list"}, {"value", "single.test"}},
      EncodableValue(7),
  }}};
  const std::vector<SiteRouteEntry> expected = {
      {"domain_suffix", "direct", {"example.com"}},
      {"domain", "block", {"a.test", "42"}},
      {"domain_keyword", "proxy", {"ads"}},
      {"domain", "proxy", {"single.test"}},
  };
  EXPECT_EQ(siteRulesFromAnswer(answer), expected);
  EXPECT_TRUE(siteRulesFromAnswer(EncodableValue()).empty());
}

// A type, mode or single value that is no text fails the whole answer, as with the process rules.
TEST(RoutingRules, SiteAnswersThatCannotBeReadFail) {
  const EncodableValue bad[] = {
      EncodableValue("x"),
      EncodableMap{{"entries", EncodableMap{}}},
      EncodableMap{{"entries", EncodableList{EncodableMap{{"type", 3}, {"values", EncodableList{"a"}}}}}},
      EncodableMap{{"entries", EncodableList{EncodableMap{{"mode", false}, {"values", EncodableList{"a"}}}}}},
      EncodableMap{{"entries", EncodableList{EncodableMap{{"value", 5}}}}},
  };
  for (const EncodableValue& answer : bad) EXPECT_THROW(siteRulesFromAnswer(answer), FormatError);
  // A non-text "value" does not count while "values" is a list.
  EXPECT_EQ(siteRulesFromAnswer(EncodableMap{{"entries", EncodableList{EncodableMap{
                                     {"values", EncodableList{"a.test"}}, {"value", 5}}}}}).size(),
            1u);
}

// Only commas and line breaks separate values; "a.com b.com" stays one value because a blank does
// not split. Pieces are trimmed and empty ones dropped, which also removes the carriage return of
// a Windows line end.
TEST(RoutingRules, SiteValuesSplitAtCommasAndLineBreaks) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a.com, b.com\nc.com", {"a.com", "b.com", "c.com"}},
      {"a.com b.com", {"a.com b.com"}},
      {" , ,\n\n,", {}},
      {"", {}},
      {"a.com,,\n,b.com\r\n", {"a.com", "b.com"}},
      {"  x  ", {"x"}},
  };
  for (const auto& [text, values] : cases) EXPECT_EQ(splitSiteValues(text), values) << text;
  EXPECT_EQ(joinSiteValues({"a.com", "b.com"}), "a.com\nb.com");
  // Extra separators give the same values, so the same payload.
  EXPECT_EQ(splitSiteValues("a.com,\n\nb.com,"), splitSiteValues("a.com\nb.com"));
}

// Blank values are dropped first, then rules left with none, so three rules give two.
TEST(RoutingRules, SitePayloadLeavesRulesWithoutValuesOut) {
  const std::vector<SiteRouteEntry> entries = {
      {"domain_suffix", "direct", {" example.com ", ""}},
      {"domain", "proxy", {}},
      {"domain_regex", "block", {"^ads\\d+\\."}},
  };
  EXPECT_EQ(dumpCompact(siteRoutingPayload(entries)),
            R"([{"type":"domain_suffix","values":["example.com"],"mode":"direct"},)"
            R"({"type":"domain_regex","values":["^ads\\d+\\."],"mode":"block"}])");
  // When every rule is dropped, an empty "entries" list is still sent.
  EXPECT_EQ(routingArguments(siteRoutingPayload({{"domain", "proxy", {}}})),
            EncodableValue(EncodableMap{{"entries", EncodableList{}}}));
}

// Makes a real PNG of one uniform colour and encodes it as base64, the form in which icons arrive.
// Four bytes a pixel: 16 by 16 takes 1024 bytes before compression.
std::string iconText(int width, int height) {
  std::vector<uint8_t> rgba(size_t(width) * height * 4, 0x80);
  const std::vector<uint8_t> png = toolkit::writeRgbaPng(width, height, rgba);
  return base64Encode(std::string(png.begin(), png.end()));
}

TEST(WindowsProcesses, IconsDecodeWithinLimitsOnly) {
  ASSERT_NE(decodeProcessIcon(iconText(16, 16)), nullptr);
  EXPECT_EQ(decodeProcessIcon(iconText(16, 16))->width, 16);
  // Exactly 256 wide is still accepted; 257 is refused below.
  EXPECT_NE(decodeProcessIcon(iconText(256, 1)), nullptr);

  std::string truncated = base64Decode(iconText(16, 16));
  // Half the file keeps a valid beginning, so the decoder has to notice the missing rest and not
  // just check the signature.
  truncated.resize(truncated.size() / 2);
  const std::string hostile[] = {
      "",
      "not base64 at all!",
      "iVBORw0KGgo",                              // unpadded
      base64Encode("GIF89a, not a PNG"),
      base64Encode(truncated),
      iconText(257, 1),                           // wider than an icon may be
      iconText(1, 300),
      std::string(kMaxProcessIconText + 4, 'A'),  // too long to read
  };
  // Prints at most 40 characters, since one of the texts is longer than the icon limit.
  for (const std::string& text : hostile) EXPECT_EQ(decodeProcessIcon(text), nullptr) << text.substr(0, 40);

  // A header that states a huge image is refused before anything is inflated.
  std::string header = base64Decode(iconText(1, 1));
  // In a PNG the big-endian width starts at byte 16, after the 8-byte signature and the length and
  // name of the first chunk. Setting its top byte turns a width of 1 into 0x7f000001, over two
  // thousand million pixels.
  header[16] = '\x7f';
  EXPECT_EQ(decodeProcessIcon(base64Encode(header)), nullptr);
}

// A row needs a name that is not blank; the rest may be missing. An icon that does not decode
// costs the row only its icon, and a missing PID becomes 0. Six entries thus give three rows, with
// names trimmed.
TEST(WindowsProcesses, ListKeepsRowsAndLosesOnlyBadIcons) {
  const EncodableValue answer = EncodableMap{{"processes", EncodableList{
      EncodableMap{{"name", "chrome.exe"}, {"pid", int64_t(4120)}, {"icon", iconText(16, 16)}},
      EncodableMap{{"name", " explorer.exe "}, {"pid", 88}, {"icon", "%%%"}},
      EncodableMap{{"name", "nopid.exe"}},
      EncodableMap{{"name", "   "}, {"pid", 5}},
      EncodableMap{{"pid", 6}},
      EncodableValue("row"),
  }}};
  const std::vector<WindowsProcessInfo> rows = processesFromAnswer(answer);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "chrome.exe");
  EXPECT_EQ(rows[0].pid, 4120);
  EXPECT_NE(rows[0].icon, nullptr);
  EXPECT_EQ(rows[1].name, "explorer.exe");
  EXPECT_EQ(rows[1].icon, nullptr);
  EXPECT_EQ(rows[2].pid, 0);
  EXPECT_EQ(rows[2].icon, nullptr);
  EXPECT_TRUE(processesFromAnswer(EncodableValue()).empty());
  EXPECT_TRUE(processesFromAnswer(EncodableMap{}).empty());
}

// A field of the wrong kind fails the whole list, while an icon text that merely does not decode
// is tolerated. A PID sent as text is refused too, unlike an MTU.
TEST(WindowsProcesses, AnswersThatCannotBeReadFail) {
  const EncodableValue bad[] = {
      EncodableValue(EncodableList{}),
      EncodableMap{{"processes", "x"}},
      EncodableMap{{"processes", EncodableList{EncodableMap{{"name", 1}}}}},
      EncodableMap{{"processes", EncodableList{EncodableMap{{"name", "a.exe"}, {"icon", 5}}}}},
      EncodableMap{{"processes", EncodableList{EncodableMap{{"name", "a.exe"}, {"pid", "12"}}}}},
  };
  for (const EncodableValue& answer : bad) EXPECT_THROW(processesFromAnswer(answer), FormatError);
}

// The query may match any part of the name or of the PID's digits, so "412" finds 4120, and an
// empty query matches. The name's case is ignored; the query is passed in small letters, which is
// why the Cyrillic one goes through toLowerLetters first.
TEST(WindowsProcesses, QueryMatchesNameOrPid) {
  const WindowsProcessInfo chrome{4120, "Chrome.exe", nullptr};
  const WindowsProcessInfo cyrillic{77, "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0.exe", nullptr};
  EXPECT_TRUE(processMatchesQuery(chrome, ""));
  EXPECT_TRUE(processMatchesQuery(chrome, "chrome"));
  EXPECT_TRUE(processMatchesQuery(chrome, "412"));
  EXPECT_TRUE(processMatchesQuery(chrome, ".exe"));
  EXPECT_FALSE(processMatchesQuery(chrome, "firefox"));
  EXPECT_FALSE(processMatchesQuery(chrome, "C:\\"));
  EXPECT_TRUE(processMatchesQuery(cyrillic, toLowerLetters("\xD0\x9F\xD0\xA0\xD0\x9E\xD0\x93")));  // "ПРОГ"
  EXPECT_TRUE(processMatchesQuery(cyrillic, "77"));
}

// Lower case is not a fixed step on the last byte: for some Cyrillic letters the first byte
// changes too, from D0 to D1. The multiplication sign lies among the accented capitals but has no
// small form; adding 0x20 to it as to its neighbours would make it a division sign.
TEST(TextLetters, LowerCaseOfTheInterfaceScripts) {
  EXPECT_EQ(toLowerLetters("ABC xyz 123"), "abc xyz 123");
  EXPECT_EQ(toLowerLetters("\xD0\x81\xD0\x96\xD0\xAF"), "\xD1\x91\xD0\xB6\xD1\x8F");  // ЁЖЯ -> ёжя
  EXPECT_EQ(toLowerLetters("\xC3\x89\xC3\x97"), "\xC3\xA9\xC3\x97");                   // É× -> é×
  EXPECT_EQ(toLowerLetters("\xCE\xA3"), "\xCF\x83");                                   // Σ -> σ
}

}  // namespace
}  // namespace app
