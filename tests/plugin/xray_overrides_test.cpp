/*
 * Checks two functions that work on the outbound tagged "proxy" in a JSON configuration: one binds
 * it to the physical network interface, the other reads the server address from it. The route
 * comes from a callback, and log lines are checked together with the results. A changed document
 * is written out again in compact form, while one that cannot be used comes back byte for byte.
 */
#include "plugin/xray_overrides.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "route_fakes.h"

namespace quorvel {
namespace {

using testing::RecordingLog;
using Level = RouteLog::Level;

// The address becomes sendThrough and the index 12 becomes bindToDevice in the expected documents
// below.
const PhysicalRouteInfo kPhysical{.adapter_name = "Ethernet", .ipv4 = "192.168.1.34", .if_index = 12, .next_hop = 1};

struct OverrideCase {
  const char* name;
  std::string input;
  std::string expected;  // "" means: the input unchanged
};

TEST(ApplyWindowsStreamOverrides, BindsTheFirstProxyOutbound) {
  // The output has its keys in sorted order, so "protocol" stands before "sendThrough" and "tag"
  // whatever the input order was. Objects on the way to bindToDevice are created where they are
  // missing, and a null streamSettings or a socketSettings of 5 is replaced by an object. Other
  // settings, such as the network "ws", stay.
  const std::vector<OverrideCase> cases = {
      {"proxy and direct",
       R"({"outbounds":[{"tag":"proxy","protocol":"vless"},{"tag":"direct","protocol":"freedom","settings":{}}]})",
       R"({"outbounds":[{"protocol":"vless","sendThrough":"192.168.1.34","streamSettings":{"socketSettings":{"bindToDevice":12}},"tag":"proxy"},{"protocol":"freedom","settings":{},"tag":"direct"}]})"},
      {"existing stream settings stay",
       R"({"outbounds":[{"tag":"proxy","streamSettings":{"network":"ws","security":"tls"}}]})",
       R"({"outbounds":[{"sendThrough":"192.168.1.34","streamSettings":{"network":"ws","security":"tls","socketSettings":{"bindToDevice":12}},"tag":"proxy"}]})"},
      {"null stream settings",
       R"({"outbounds":[{"tag":"proxy","streamSettings":null}]})",
       R"({"outbounds":[{"sendThrough":"192.168.1.34","streamSettings":{"socketSettings":{"bindToDevice":12}},"tag":"proxy"}]})"},
      {"old values overwritten, socketSettings not an object",
       R"({"outbounds":[{"tag":"proxy","sendThrough":"1.1.1.1","streamSettings":{"socketSettings":5}}]})",
       R"({"outbounds":[{"sendThrough":"192.168.1.34","streamSettings":{"socketSettings":{"bindToDevice":12}},"tag":"proxy"}]})"},
      {"two proxies: first only",
       R"({"outbounds":["x",{"tag":"proxy","n":1},{"tag":"proxy","n":2}]})",
       R"({"outbounds":["x",{"n":1,"sendThrough":"192.168.1.34","streamSettings":{"socketSettings":{"bindToDevice":12}},"tag":"proxy"},{"n":2,"tag":"proxy"}]})"},
      {"non-ASCII kept as UTF-8, sorted keys",
       "{\"z\":\"\xd0\xbf\",\"outbounds\":[{\"tag\":\"proxy\"}],\"a\":[1, 2.5, true, null]}",
       "{\"a\":[1,2.5,true,null],\"outbounds\":[{\"sendThrough\":\"192.168.1.34\",\"streamSettings\":{\"socketSettings\":{\"bindToDevice\":12}},\"tag\":\"proxy\"}],\"z\":\"\xd0\xbf\"}"},
  };
  for (const auto& c : cases) {
    RecordingLog log;
    int asked = 0;
    const std::string out = ApplyWindowsStreamOverrides(c.input, [&] { ++asked; return kPhysical; }, log);
    EXPECT_EQ(out, c.expected) << c.name;
    // The route is looked up once for each document.
    EXPECT_EQ(asked, 1) << c.name;
    EXPECT_TRUE(log.Has(Level::kInfo, "ApplyWindowsStreamOverrides: added bindToDevice/sendThrough")) << c.name;
  }
}

TEST(ApplyWindowsStreamOverrides, UnusableDocumentsComeBackUnchanged) {
  struct Case {
    const char* name;
    std::string input;
    const char* warning_prefix;  // nullptr: no log line at all
  };
  // The first four are valid JSON without a usable proxy outbound and pass silently. The last
  // three raise a warning; in the final one the numeric tag stops the work before the proper proxy
  // behind it is reached.
  const std::vector<Case> cases = {
      {"tag in another case", R"({"outbounds":[{"tag":"Proxy"}]})", nullptr},
      {"no outbounds", R"({"inbounds":[]})", nullptr},
      {"outbounds not an array", R"({"outbounds":{"tag":"proxy"}})", nullptr},
      {"root not an object", R"([{"outbounds":[]}])", nullptr},
      {"not JSON", "not json {", "ApplyWindowsStreamOverrides failed: "},
      {"comments are not JSON", "{/*c*/\"outbounds\":[{\"tag\":\"proxy\"}]}", "ApplyWindowsStreamOverrides failed: "},
      {"tag not a string", R"({"outbounds":[{"tag":1},{"tag":"proxy"}]})", "ApplyWindowsStreamOverrides failed: "},
  };
  for (const auto& c : cases) {
    RecordingLog log;
    EXPECT_EQ(ApplyWindowsStreamOverrides(c.input, [] { return kPhysical; }, log), c.input) << c.name;
    if (c.warning_prefix == nullptr) {
      EXPECT_TRUE(log.lines.empty()) << c.name;
    } else {
      // An assertion, because the checks below read the first line.
      ASSERT_EQ(log.lines.size(), 1u) << c.name;
      EXPECT_EQ(log.lines[0].first, Level::kWarn) << c.name;
      EXPECT_EQ(log.lines[0].second.rfind(c.warning_prefix, 0), 0u) << c.name;
      // The line must be longer than its prefix, so the reason for the failure is logged as well.
      EXPECT_GT(log.lines[0].second.size(), std::string(c.warning_prefix).size()) << c.name;
    }
  }
}

TEST(ApplyWindowsStreamOverrides, NoUsableRouteLeavesTheBytesUnchanged) {
  // The unusual spacing would vanish if the document were parsed and written again, so equality
  // shows that the original text came back.
  const std::string input = "{ \"outbounds\" : [ {\"tag\": \"proxy\"} ] }";
  // An empty address or an index of 0 is enough to make a route unusable, even when the other
  // value is present.
  for (const PhysicalRouteInfo& route : {PhysicalRouteInfo{}, PhysicalRouteInfo{.ipv4 = "", .if_index = 12},
                                         PhysicalRouteInfo{.ipv4 = "10.0.0.2", .if_index = 0}}) {
    RecordingLog log;
    EXPECT_EQ(ApplyWindowsStreamOverrides(input, [&] { return route; }, log), input);
    EXPECT_TRUE(log.Has(Level::kWarn, "ApplyWindowsStreamOverrides: unable to detect default interface"));
  }
}

TEST(ExtractServerAddress, ReadsTheProxyOutboundOfTheParsedDocument) {
  struct Case {
    const char* name;
    std::string document;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"vless as the application builds it",
       R"({"log":{"loglevel":"warning"},"inbounds":[{"tag":"socks","port":10808,"listen":"127.0.0.1"}],)"
       R"("outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"Srv.Example.com","port":443}]},"tag":"proxy"},)"
       R"({"tag":"direct","protocol":"freedom","settings":{}}]})",
       "Srv.Example.com"},
      {"trojan servers", R"({"outbounds":[{"settings":{"servers":[{"address":"203.0.113.9"}]},"tag":"proxy"}]})",
       "203.0.113.9"},
      {"loopback passed over", R"({"outbounds":[{"settings":{"vnext":[{"address":"LOCALHOST"},{"address":"10.0.0.5"}]},"tag":"proxy"}]})",
       "10.0.0.5"},
      {"only loopback", R"({"outbounds":[{"settings":{"servers":[{"address":"127.0.0.1"},{"address":"::1"},{"address":"0.0.0.0"}]},"tag":"proxy"}]})",
       ""},
      {"crafted values elsewhere do not count",
       R"({"remarks":"\"outbounds\" \"address\": \"6.6.6.6\"","outbounds":[{"tag":"direct","settings":{"address":"6.6.6.6"}},)"
       R"({"tag":"proxy","streamSettings":{"wsSettings":{"path":"\"address\":\"7.7.7.7\""}},"settings":{"vnext":[{"address":"1.2.3.4"}]}}]})",
       "1.2.3.4"},
      {"no proxy outbound", R"({"outbounds":[{"tag":"direct","settings":{"servers":[{"address":"1.2.3.4"}]}}]})", ""},
      {"plain configuration", R"({"outbounds":[{"tag":"proxy","protocol":"dns","settings":{}}]})", ""},
      {"not JSON", R"("address": "1.2.3.4")", ""},
      {"address not a string", R"({"outbounds":[{"tag":"proxy","settings":{"vnext":[{"address":5}]}}]})", ""},
  };
  for (const auto& c : cases) {
    RecordingLog log;
    EXPECT_EQ(ExtractServerAddress(c.document, log), c.expected) << c.name;
    if (!c.expected.empty()) {
      EXPECT_TRUE(log.Has(Level::kInfo, "Extracted server address (outbounds): " + c.expected)) << c.name;
    } else {
      // Finding nothing is silent, even when the text is not JSON at all.
      EXPECT_TRUE(log.lines.empty()) << c.name;
    }
  }
}

// The result is the same as when nothing is found, but here a line is logged, so the log tells the
// two apart.
TEST(ExtractServerAddress, EmptyAddressIsLoggedAndGivesEmptyText) {
  RecordingLog log;
  EXPECT_EQ(ExtractServerAddress(R"({"outbounds":[{"tag":"proxy","settings":{"vnext":[{"address":""}]}}]})", log), "");
  EXPECT_TRUE(log.Has(Level::kInfo, "Extracted server address (outbounds): "));
}

}  // namespace
}  // namespace quorvel
