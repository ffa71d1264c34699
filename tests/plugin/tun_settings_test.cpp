/*
 * Covers tunnel settings from JSON text to settings, back to text, and on to the signature by
 * which two tunnels are compared. Parsing falls back to a default for each unusable scalar and
 * drops broken rules, but keeps modes it does not know. Saving normalises types and modes and
 * leaves out rules without a usable value. The signature takes the rules as they stand, in order,
 * and ignores the DNS servers.
 */
#include "plugin/tun_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using nlohmann::json;

// The text must be valid JSON, since json::parse throws on anything else; the tolerance under test
// starts after that step.
TunSettings Parse(const std::string& text) { return TunSettingsFromJson(json::parse(text)); }

TEST(TunSettingsParse, EmptyObjectAndNonObjectGiveDefaults) {
  // Valid JSON of the wrong kind is treated like an empty object, not as an error.
  for (const char* text : {"{}", "[]", "3", "\"text\"", "null"}) {
    const TunSettings settings = Parse(text);
    EXPECT_EQ(settings.primaryDns, "1.1.1.1") << text;
    EXPECT_EQ(settings.secondaryDns, "1.0.0.1") << text;
    EXPECT_EQ(settings.mtu, 1500) << text;
    EXPECT_FALSE(settings.selectiveRouting) << text;
    EXPECT_TRUE(settings.processRouting.empty()) << text;
    EXPECT_TRUE(settings.siteRouting.empty()) << text;
  }
}

struct ScalarCase {
  const char* document;
  std::string primary;
  // An empty string is a value of its own and is kept; a null or a number falls back to the
  // default.
  std::string secondary;
  int32_t mtu;
  // A whole number can stand for the flag: 1 gives true, but 4294967296, whose low 32 bits are
  // zero, gives false.
  bool selective;
};

TEST(TunSettingsParse, EachScalarFieldToleratesWrongTypes) {
  // A whole number for mtu keeps its low 32 bits: 4294968696 is 4294967296 + 1400 and loads as
  // 1400, and 18446744073709551615 has all bits set and loads as -1. A number written with a
  // fraction or an exponent is parsed as floating point, so even 1e3 is refused and 1500 stays.
  // Negative values pass here; the config builder is what replaces them.
  const std::vector<ScalarCase> cases = {
      {R"({"primaryDns":"8.8.8.8","secondaryDns":""})", "8.8.8.8", "", 1500, false},
      {R"({"primaryDns":5,"secondaryDns":null})", "1.1.1.1", "1.0.0.1", 1500, false},
      {R"({"mtu":1400})", "1.1.1.1", "1.0.0.1", 1400, false},
      {R"({"mtu":-5})", "1.1.1.1", "1.0.0.1", -5, false},
      {R"({"mtu":1400.5})", "1.1.1.1", "1.0.0.1", 1500, false},
      {R"({"mtu":1e3})", "1.1.1.1", "1.0.0.1", 1500, false},
      {R"({"mtu":"1400"})", "1.1.1.1", "1.0.0.1", 1500, false},
      {R"({"mtu":4294968696})", "1.1.1.1", "1.0.0.1", 1400, false},
      {R"({"mtu":18446744073709551615})", "1.1.1.1", "1.0.0.1", -1, false},
      {R"({"selectiveRouting":true})", "1.1.1.1", "1.0.0.1", 1500, true},
      {R"({"selectiveRouting":1})", "1.1.1.1", "1.0.0.1", 1500, true},
      {R"({"selectiveRouting":4294967296})", "1.1.1.1", "1.0.0.1", 1500, false},
      {R"({"selectiveRouting":"true"})", "1.1.1.1", "1.0.0.1", 1500, false},
      {R"({"selectiveRouting":1.0})", "1.1.1.1", "1.0.0.1", 1500, false},
  };
  for (const ScalarCase& c : cases) {
    const TunSettings settings = Parse(c.document);
    EXPECT_EQ(settings.primaryDns, c.primary) << c.document;
    EXPECT_EQ(settings.secondaryDns, c.secondary) << c.document;
    EXPECT_EQ(settings.mtu, c.mtu) << c.document;
    EXPECT_EQ(settings.selectiveRouting, c.selective) << c.document;
  }
}

TEST(TunSettingsParse, ProcessRulesKeepTextsAndDropBrokenItems) {
  // Ten items go in and four come out. Dropped are the unknown type, the empty and the missing
  // value, the missing and the non-text type, and the item that is not an object.
  const TunSettings settings = Parse(R"({"processRouting":[
      {"type":"PATH","value":"C:\\Apps\\a.exe"},
      {"type":"name","value":"b.exe","mode":""},
      {"type":"Name","value":" c.exe ","mode":"Weird"},
      {"type":"name","value":"d.exe","mode":3},
      {"type":"file","value":"e.exe"},
      {"type":"name","value":""},
      {"type":"name"},
      {"value":"f.exe"},
      {"type":1,"value":"g.exe"},
      "h.exe"]})");
  ASSERT_EQ(settings.processRouting.size(), 4u);
  // Type and value keep their case and blanks. A missing, empty or non-text mode becomes proxy,
  // while an unknown text such as Weird is kept.
  const std::vector<std::vector<std::string>> expected = {{"PATH", "C:\\Apps\\a.exe", "proxy"},
                                                          {"name", "b.exe", "proxy"},
                                                          {"Name", " c.exe ", "Weird"},
                                                          {"name", "d.exe", "proxy"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    const ProcessRoutingRule& rule = settings.processRouting[i];
    EXPECT_EQ((std::vector<std::string>{rule.type, rule.value, rule.mode}), expected[i]) << i;
  }
}

TEST(TunSettingsParse, SiteRulesLowerCaseTrimAndPreferValues) {
  // An array in values wins over value even when it is empty, so dropped.com is lost with its
  // rule; value counts only when values is absent or no array, as for kw. Entries are trimmed, and
  // blank or non-text ones fall out, so "a.com", " ", 5 and "b.com " leave two.
  const TunSettings settings = Parse(R"({"siteRouting":[
      {"type":"Domain_Suffix","value":" \texample.com\n"},
      {"type":"domain","values":["a.com"," ",5,"b.com "],"value":"ignored.com","mode":"DIRECT"},
      {"type":"domain","values":[],"value":"dropped.com"},
      {"type":"domain_keyword","values":"not a list","value":"kw","mode":""},
      {"type":"domain_regex","value":"^x$","mode":"Odd"},
      {"type":"ip_cidr","value":"10.0.0.0/8"},
      {"type":"domain","value":"   "},
      {"value":"untyped.com"}]})");
  ASSERT_EQ(settings.siteRouting.size(), 4u);
  EXPECT_EQ(settings.siteRouting[0].type, "domain_suffix");
  EXPECT_EQ(settings.siteRouting[0].values, std::vector<std::string>{"example.com"});
  EXPECT_EQ(settings.siteRouting[0].mode, "proxy");
  EXPECT_EQ(settings.siteRouting[1].values, (std::vector<std::string>{"a.com", "b.com"}));
  EXPECT_EQ(settings.siteRouting[1].mode, "direct");
  EXPECT_EQ(settings.siteRouting[2].type, "domain_keyword");
  EXPECT_EQ(settings.siteRouting[2].values, std::vector<std::string>{"kw"});
  // A site rule keeps an empty mode, unlike a process rule; here only the missing mode of the
  // first rule became proxy.
  EXPECT_EQ(settings.siteRouting[2].mode, "");
  // An unknown mode is lower-cased but kept, so it is the config builder that leaves such a rule
  // out.
  EXPECT_EQ(settings.siteRouting[3].mode, "odd");
}

TEST(TunSettingsSave, WritesSortedIndentedCrLfBytes) {
  TunSettings settings;
  settings.selectiveRouting = true;
  settings.mtu = 1400;
  settings.primaryDns = "9.9.9.9";
  // Only the first rule is saved, without its empty entry: the second has no value left and
  // geosite is not a site rule type.
  settings.siteRouting = {{"Domain", {"a.com", "", "\xd0\xb0.rf"}, "BLOCK"}, {"domain", {""}, "proxy"},
                          {"geosite", {"x"}, "proxy"}};
  // An unknown process type is saved as name and an unknown mode as proxy, which turns the second
  // rule into name, b.exe, proxy. The third has an empty value and is left out.
  settings.processRouting = {{"PATH", "C:\\a.exe", "Direct"}, {"file", "b.exe", "weird"}, {"name", "", "block"}};
  // Members are sorted by key, lines end in CRLF with none after the last brace, and non-ASCII
  // text stays as UTF-8 bytes.
  const std::string expected =
      "{\r\n"
      "  \"mtu\": 1400,\r\n"
      "  \"primaryDns\": \"9.9.9.9\",\r\n"
      "  \"processRouting\": [\r\n"
      "    {\r\n"
      "      \"mode\": \"direct\",\r\n"
      "      \"type\": \"path\",\r\n"
      "      \"value\": \"C:\\\\a.exe\"\r\n"
      "    },\r\n"
      "    {\r\n"
      "      \"mode\": \"proxy\",\r\n"
      "      \"type\": \"name\",\r\n"
      "      \"value\": \"b.exe\"\r\n"
      "    }\r\n"
      "  ],\r\n"
      "  \"secondaryDns\": \"1.0.0.1\",\r\n"
      "  \"selectiveRouting\": true,\r\n"
      "  \"siteRouting\": [\r\n"
      "    {\r\n"
      "      \"mode\": \"block\",\r\n"
      "      \"type\": \"domain\",\r\n"
      "      \"values\": [\r\n"
      "        \"a.com\",\r\n"
      "        \"\xd0\xb0.rf\"\r\n"
      "      ]\r\n"
      "    }\r\n"
      "  ]\r\n"
      "}";
  EXPECT_EQ(SerializeTunSettings(settings), expected);
}

TEST(TunSettingsSave, LeavesOutEmptyRuleListsAndKeepsEmptyDns) {
  TunSettings settings;
  settings.primaryDns = "";
  // Neither this rule nor the site rule below has a usable value, so both lists are left out of
  // the text. The empty DNS string must be written, because a missing member would load as
  // 1.1.1.1.
  settings.processRouting = {{"name", "", "proxy"}};
  settings.siteRouting = {{"domain", {}, "proxy"}};
  EXPECT_EQ(SerializeTunSettings(settings),
            "{\r\n  \"mtu\": 1500,\r\n  \"primaryDns\": \"\",\r\n  \"secondaryDns\": \"1.0.0.1\",\r\n"
            "  \"selectiveRouting\": false\r\n}");
}

TEST(TunSettingsSave, SavedBytesLoadBackNormalised) {
  TunSettings settings;
  settings.processRouting = {{"PATH", "C:\\a.exe", ""}};
  settings.siteRouting = {{"domain_suffix", {"x.com"}, ""}};
  // Parsing alone would leave the empty site mode empty, so the proxy found below shows that
  // saving filled it in.
  const TunSettings loaded = Parse(SerializeTunSettings(settings));
  ASSERT_EQ(loaded.processRouting.size(), 1u);
  EXPECT_EQ(loaded.processRouting[0].type, "path");
  EXPECT_EQ(loaded.processRouting[0].mode, "proxy");
  ASSERT_EQ(loaded.siteRouting.size(), 1u);
  EXPECT_EQ(loaded.siteRouting[0].mode, "proxy");
}

TEST(SiteRuleType, AcceptsExactlyTheFourTypes) {
  for (const char* type : {"domain", "domain_suffix", "domain_keyword", "domain_regex"}) {
    EXPECT_TRUE(IsSiteRuleType(type)) << type;
  }
  // The check is exact: it neither lower-cases nor trims, so a type must be normalised before the
  // call.
  for (const char* type : {"Domain", "domain ", "", "ip_cidr", "geosite"}) EXPECT_FALSE(IsSiteRuleType(type)) << type;
}

TEST(TunnelSignature, DefaultsHaveTheFixedMemberOrder) {
  // Signatures are compared as text, so equal settings must always give the same member order and
  // spacing. Empty rule lists are written as [], unlike in the saved text.
  EXPECT_EQ(BuildTunnelSignature("sing-box", TunSettings{}),
            R"({"client":"sing-box","mtu":1500,"processRouting":[],"selectiveRouting":false,"siteRouting":[]})");
}

TEST(TunnelSignature, ListsRulesAsArraysInOrder) {
  TunSettings settings;
  settings.processRouting = {{"Name", "a.exe", "direct"}};
  settings.siteRouting = {{"domain", {"x.com", "y.com"}, "block"}};
  // Rules are bare arrays: type, value, mode for a process and type, values, mode for a site. Name
  // keeps its capital, so a change of case alone gives another signature.
  EXPECT_EQ(BuildTunnelSignature("hev-socks5-tunnel", settings),
            R"({"client":"hev-socks5-tunnel","mtu":1500,"processRouting":[["Name","a.exe","direct"]],)"
            R"("selectiveRouting":false,"siteRouting":[["domain",["x.com","y.com"],"block"]]})");
}

TEST(TunnelSignature, DnsChangesKeepItAndEverythingElseChangesIt) {
  TunSettings base;
  base.processRouting = {{"name", "a.exe", "proxy"}, {"name", "b.exe", "direct"}};
  base.siteRouting = {{"domain", {"x.com"}, "proxy"}};
  const std::string signature = BuildTunnelSignature("sing-box", base);

  TunSettings dns = base;
  dns.primaryDns = "8.8.8.8";
  dns.secondaryDns = "";
  EXPECT_EQ(BuildTunnelSignature("sing-box", dns), signature);

  TunSettings swapped = base;
  // The same rules in another order must count as a change, because rules are matched in order.
  std::swap(swapped.processRouting[0], swapped.processRouting[1]);
  TunSettings mtu = base;
  mtu.mtu = 1400;
  TunSettings selective = base;
  selective.selectiveRouting = true;
  TunSettings site = base;
  site.siteRouting[0].values.push_back("y.com");
  // Each copy differs from base in one respect only, so a setting missing from the signature
  // cannot hide behind another change.
  for (const TunSettings* changed : {&swapped, &mtu, &selective, &site}) {
    EXPECT_NE(BuildTunnelSignature("sing-box", *changed), signature);
  }
  EXPECT_NE(BuildTunnelSignature("hev-socks5-tunnel", base), signature);
}

TEST(LegacySettings, FileNameIsTheFormerProductWord) { EXPECT_EQ(LegacySettingsFileName(), "telmoravpn_settings.json"); }

}  // namespace
}  // namespace quorvel
