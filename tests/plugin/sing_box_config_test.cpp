/*
 * Pins the JSON document built from tunnel settings, mostly by comparing dumps, so that order
 * counts as well as values. The rule list holds site rules, then process rules, then a catch-all
 * for the tunnel inbound, which goes direct with selective routing and to socks-out without it. A
 * route to socks-out is preceded by a twin that rejects IPv6 for the same traffic. A table of
 * cases covers the rule list, and single tests cover the rest of the document and the random
 * secret.
 */
#include "plugin/sing_box_config.h"

#include <gtest/gtest.h>

#include <set>

#include "plugin/tun_settings.h"

namespace quorvel {
namespace {

using nlohmann::json;

using Settings = TunSettings;
using SiteRule = SiteRoutingRule;
using ProcessRule = ProcessRoutingRule;

constexpr char kLog[] = "C:\\Quorvel\\quorvel.log";

// Builds a whole config without a control API endpoint and keeps only the rule list, so the table
// cases need not repeat the fixed parts.
json Rules(const Settings& settings) {
  return BuildSingBoxConfig(settings, kLog, std::nullopt)["route"]["rules"];
}

TEST(SingBoxConfig, FullDocumentWithoutSelectiveRouting) {
  const std::string text = SerializeSingBoxConfig(BuildSingBoxConfig(Settings{}, kLog, std::nullopt));
  // nlohmann::json keeps object members sorted by key, so this text does not depend on the order
  // in which the builder sets them. The order inside arrays is the builder's own and does matter.
  EXPECT_EQ(text, R"({
  "inbounds": [
    {
      "address": [
        "198.18.0.1/24",
        "fc00::1/64"
      ],
      "auto_route": false,
      "interface_name": "zelt",
      "mtu": 1500,
      "sniff": true,
      "sniff_override_destination": true,
      "stack": "gvisor",
      "strict_route": false,
      "tag": "tun-in",
      "type": "tun"
    }
  ],
  "log": {
    "level": "warn",
    "output": "C:\\Quorvel\\quorvel.log",
    "timestamp": true
  },
  "outbounds": [
    {
      "server": "127.0.0.1",
      "server_port": 10808,
      "tag": "socks-out",
      "type": "socks"
    },
    {
      "tag": "direct",
      "type": "direct"
    },
    {
      "tag": "block",
      "type": "block"
    }
  ],
  "route": {
    "auto_detect_interface": true,
    "final": "socks-out",
    "rules": [
      {
        "action": "reject",
        "inbound": [
          "tun-in"
        ],
        "ip_version": 6
      },
      {
        "inbound": [
          "tun-in"
        ],
        "outbound": "socks-out"
      }
    ]
  }
})");
}

TEST(SingBoxConfig, SelectiveRoutingOffersControlApiAndGoesDirect) {
  Settings settings;
  settings.selectiveRouting = true;
  const json document =
      BuildSingBoxConfig(settings, kLog, ClashApiEndpoint{51234, "0123456789abcdef0123456789abcdef"});
  EXPECT_EQ(document["experimental"].dump(),
            R"({"clash_api":{"external_controller":"127.0.0.1:51234","secret":"0123456789abcdef0123456789abcdef"}})");
  EXPECT_EQ(document["route"]["final"], "direct");
  // The catch-all goes direct here, so it has no IPv6 reject in front of it, unlike the socks-out
  // catch-all in the full document above.
  EXPECT_EQ(document["route"]["rules"].dump(), R"([{"inbound":["tun-in"],"outbound":"direct"}])");
  // "experimental" sorts before "inbounds", so the serialized text must begin with it.
  EXPECT_EQ(SerializeSingBoxConfig(document).rfind("{\n  \"experimental\": {\n    \"clash_api\": {", 0), 0u);
}

TEST(SingBoxConfig, NoControlApiWithoutPort) {
  Settings settings;
  settings.selectiveRouting = true;
  // Selective routing alone is not enough: without an endpoint the whole section is absent, not
  // written with empty members.
  EXPECT_FALSE(BuildSingBoxConfig(settings, kLog, std::nullopt).contains("experimental"));
}

TEST(SingBoxConfig, MtuBelowOneBecomesDefault) {
  // Pairs of the MTU set and the MTU written: 0 and -5 turn into 1500, while 1400 and 9000 pass
  // through unchanged.
  for (const auto& [mtu, written] : std::vector<std::pair<int, int>>{{0, 1500}, {-5, 1500}, {1400, 1400}, {9000, 9000}}) {
    Settings settings;
    settings.mtu = mtu;
    EXPECT_EQ(BuildSingBoxConfig(settings, kLog, std::nullopt)["inbounds"][0]["mtu"], written) << mtu;
  }
}

struct RuleCase {
  // Becomes part of the generated test name, so it must be unique and made of letters, digits and
  // underscores only.
  const char* name;
  bool selective;
  std::vector<SiteRule> sites;
  std::vector<ProcessRule> processes;
  // Compact dump of the complete rule list, so an extra, missing or reordered rule fails the case.
  const char* rules;
};

class SingBoxRules : public testing::TestWithParam<RuleCase> {};

TEST_P(SingBoxRules, BuildsRulesInOrder) {
  const RuleCase& c = GetParam();
  Settings settings;
  settings.selectiveRouting = c.selective;
  settings.siteRouting = c.sites;
  settings.processRouting = c.processes;
  EXPECT_EQ(Rules(settings).dump(), c.rules);
}

// sing-box takes the first rule that matches, so the IPv6 reject must stand before its socks-out
// route: for Foo.exe, IPv6 stops at the first rule and IPv4 falls through to the second. Direct
// and block rules give one entry each. Without selective routing a proxy rule is left out, as the
// catch-all already sends its traffic to socks-out. Rules with an unknown type, an unknown mode or
// only empty values give no entry.
INSTANTIATE_TEST_SUITE_P(
    Table, SingBoxRules,
    testing::Values(
        RuleCase{"ProxyRuleLeftOutWithoutSelective", false, {{"domain", {"a.com"}, "proxy"}}, {},
                 R"([{"action":"reject","inbound":["tun-in"],"ip_version":6},{"inbound":["tun-in"],"outbound":"socks-out"}])"},
        RuleCase{"DirectSuffixHasNoTwin", false, {{"domain_suffix", {"lan", "corp"}, "direct"}}, {},
                 R"([{"domain_suffix":["lan","corp"],"inbound":["tun-in"],"outbound":"direct"},{"action":"reject","inbound":["tun-in"],"ip_version":6},{"inbound":["tun-in"],"outbound":"socks-out"}])"},
        RuleCase{"ProxyProcessGetsTwinFirst", true, {}, {{"name", "Foo.exe", "proxy"}},
                 R"([{"action":"reject","inbound":["tun-in"],"ip_version":6,"process_name":["Foo.exe"]},{"inbound":["tun-in"],"outbound":"socks-out","process_name":["Foo.exe"]},{"inbound":["tun-in"],"outbound":"direct"}])"},
        RuleCase{"CaseOfModeAndTypeIgnoredValueKept", true, {}, {{"PATH", "C:\\Apps\\Bar.EXE", "Direct"}},
                 R"([{"inbound":["tun-in"],"outbound":"direct","process_path":["C:\\Apps\\Bar.EXE"]},{"inbound":["tun-in"],"outbound":"direct"}])"},
        RuleCase{"BlockKeywordAndRegex", true,
                 {{"domain_keyword", {"ads"}, "block"}, {"Domain_Regex", {"^x\\.y$"}, "BLOCK"}}, {},
                 R"([{"domain_keyword":["ads"],"inbound":["tun-in"],"outbound":"block"},{"domain_regex":["^x\\.y$"],"inbound":["tun-in"],"outbound":"block"},{"inbound":["tun-in"],"outbound":"direct"}])"},
        RuleCase{"SitesBeforeProcessesWhateverTheOrder", true,
                 {{"domain", {"b.com"}, "proxy"}}, {{"name", "a.exe", "block"}},
                 R"([{"action":"reject","domain":["b.com"],"inbound":["tun-in"],"ip_version":6},{"domain":["b.com"],"inbound":["tun-in"],"outbound":"socks-out"},{"inbound":["tun-in"],"outbound":"block","process_name":["a.exe"]},{"inbound":["tun-in"],"outbound":"direct"}])"},
        RuleCase{"UnusableRulesLeftOut", true,
                 {{"domain", {"", ""}, "proxy"}, {"ip_cidr", {"1.2.3.0/24"}, "direct"}, {"domain", {"c.com"}, "tunnel"}},
                 {{"file", "x.exe", "direct"}, {"name", "y.exe", "other"}},
                 R"([{"inbound":["tun-in"],"outbound":"direct"}])"},
        RuleCase{"EmptyValuesDropped", false, {{"domain", {"", "d.com"}, "direct"}}, {},
                 R"([{"domain":["d.com"],"inbound":["tun-in"],"outbound":"direct"},{"action":"reject","inbound":["tun-in"],"ip_version":6},{"inbound":["tun-in"],"outbound":"socks-out"}])"}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(SingBoxConfig, NonAsciiLogPathWrittenAsUtf8) {
  const std::string path = "C:\\Users\\\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\\quorvel.log";
  const std::string text = SerializeSingBoxConfig(BuildSingBoxConfig(Settings{}, path, std::nullopt));
  EXPECT_NE(text.find("\"output\": \"C:\\\\Users\\\\\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\\\\quorvel.log\""),
            std::string::npos);
}

TEST(SingBoxConfig, RandomHexStringIsLowerHexOfTheLength) {
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    const std::string secret = RandomHexString(32);
    ASSERT_EQ(secret.size(), 32u);
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
    seen.insert(secret);
  }
  // Asks only that the four draws are not all the same, which catches a constant result without
  // demanding that every draw differs.
  EXPECT_GT(seen.size(), 1u);
}

}  // namespace
}  // namespace quorvel
