/*
 * Checks how SubscriptionParser turns share links and whole subscription bodies into server
 * configs and user information. The ParseLink tests feed single VMess, VLESS, Trojan and
 * Shadowsocks lines and compare the stored JSON or the typed fields; a line that gives no server
 * yields null. The ParseSubscription tests feed whole bodies, which are tried as JSON first and as
 * lines of text when that fails. LogCapture shows which failures are logged and that credentials
 * stay out of the log, and runOnSmallStack shows that large or deeply nested input needs little
 * stack.
 */
#include <gtest/gtest.h>

#include "lib/subscriptions/protocols/shadowsocks_config.h"
#include "lib/subscriptions/protocols/trojan_config.h"
#include "lib/subscriptions/protocols/vless_config.h"
#include "lib/subscriptions/protocols/vmess_config.h"
#include "lib/subscriptions/subscription_parser.h"
#include "lib/utils/base64.h"
#include "tests/lib/log_capture.h"
#include "tests/lib/mixed_subscription.h"
#include "tests/lib/small_stack_thread.h"

namespace app {
namespace {

using testing::LogCapture;

// The stored JSON of a parsed link without its generated id.
std::string fieldsOf(const ProtocolConfigPtr& config) {
  // A null config becomes the word "none", so a table can list failing links beside the JSON of
  // those that parse.
  if (!config) return "none";
  Json json = config->toJson();
  // The id differs on each run, so only its prefix is checked before it is removed. What remains
  // is compared as text, so the order of the keys counts as well.
  EXPECT_EQ(json["id"].get<std::string>().rfind("config_", 0), 0u);
  json.erase("id");
  return json.dump();
}

ProtocolConfigPtr parseOne(const std::string& link) { return SubscriptionParser::parseConfigLine(link); }

std::string vmess(const std::string& json) { return "vmess://" + base64Encode(json); }

// Covers both key spellings ("ps" or "remark", "net" or "network"), a port as text or number, and
// the defaults: a missing id gives an empty uuid, a missing security "auto", a missing network
// "tcp". A missing or unreadable port gives no server. Without TLS an empty "sni" is stored as
// null.
TEST(ParseLink, Vmess) {
  struct Case {
    std::string link;
    const char* fields;
  } cases[] = {
      {vmess(R"({"v":"2","ps":"R","add":"h","port":"443","id":"u","aid":"0","net":"ws","type":"none","path":"/p","host":"cdn","tls":"","sni":"s","fp":"chrome"})"),
       R"({"remark":"R","address":"h","port":443,"protocol":"vmess","isConnected":false,"uuid":"u","security":"auto","network":"ws","path":"/p","host":"cdn","sni":"s","fp":"chrome"})"},
      {vmess(R"({"remark":"x","address":"h","port":443,"security":"aes-128-gcm","network":"tcp"})"),
       R"({"remark":"x","address":"h","port":443,"protocol":"vmess","isConnected":false,"uuid":"","security":"aes-128-gcm","network":"tcp","path":null,"host":null,"sni":null,"fp":null})"},
      {vmess(R"({"add":"h","port":8443})"),
       R"({"remark":"Unknown VMess","address":"h","port":8443,"protocol":"vmess","isConnected":false,"uuid":"","security":"auto","network":"tcp","path":null,"host":null,"sni":null,"fp":null})"},
      {vmess(R"({"add":"h"})"), "none"},
      {vmess(R"({"add":"h","port":"x"})"), "none"},
      // "tls": "tls" gives TLS: the server name from "sni", else "host", else the address.
      {vmess(R"({"add":"h","port":1,"id":"u","tls":"tls","host":"cdn"})"),
       R"({"remark":"Unknown VMess","address":"h","port":1,"protocol":"vmess","isConnected":false,"uuid":"u","security":"auto","network":"tcp","path":null,"host":"cdn","sni":"cdn","fp":null})"},
      {vmess(R"({"add":"h","port":1,"id":"u","tls":"tls","sni":"","host":""})"),
       R"({"remark":"Unknown VMess","address":"h","port":1,"protocol":"vmess","isConnected":false,"uuid":"u","security":"auto","network":"tcp","path":null,"host":"","sni":"h","fp":null})"},
      {vmess(R"({"add":"h","port":1,"id":"u","tls":"","sni":""})"),
       R"({"remark":"Unknown VMess","address":"h","port":1,"protocol":"vmess","isConnected":false,"uuid":"u","security":"auto","network":"tcp","path":null,"host":null,"sni":null,"fp":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(fieldsOf(parseOne(c.link)), c.fields) << c.link;
}

TEST(ParseLink, VmessFailures) {
  // The JSON has 11 bytes, two more than a multiple of three, so its Base64 ends in exactly one
  // "=". The first case cuts that sign off, and the assertion below makes sure there is one to
  // cut.
  const std::string withoutPadding = vmess(R"({"add":"h"})");
  ASSERT_EQ(withoutPadding.back(), '=');
  const std::string cases[] = {
      withoutPadding.substr(0, withoutPadding.find('=')),
      vmess(R"({"add":"h"})") + "#remark",
      "vmess://" + base64Encode("[1,2]"),
      "vmess://" + base64Encode("not json"),
      "vmess://" + base64Encode("{\"ps\":\"\xFF\"}"),
      vmess(R"({"add":"h","ps":5})"),
      vmess(R"({"add":"h","net":true})"),
  };
  for (const auto& link : cases) {
    LogCapture log;
    EXPECT_EQ(parseOne(link), nullptr) << link;
    // Each failure writes exactly one line, so a bad link in a long list neither vanishes nor
    // floods the log.
    ASSERT_EQ(log.lines.size(), 1u) << link;
    EXPECT_EQ(log.lines[0].rfind("Failed to parse config: ", 0), 0u);
    EXPECT_EQ(log.lines[0].find(link.substr(8)), std::string::npos) << "the link stays out of the log";
  }
}

// Pins the rules for the query. The last of two equal keys wins, so security=tls followed by
// security=none gives "none". A "+" becomes a blank, a key without "=" gives an empty text, and
// only multiMode=true switches multi mode on, not 1. The host is lowercased and IPv6 brackets are
// removed. An empty fragment gives the default remark, and Trojan drops "flow" and takes "tls"
// when no security is named.
TEST(ParseLink, VlessAndTrojan) {
  struct Case {
    const char* link;
    const char* fields;
  } cases[] = {
      {"vless://u@Example.com:443",
       R"({"remark":"VLess Server","address":"example.com","port":443,"protocol":"vless","isConnected":false,"uuid":"u","security":"reality","type":"tcp","path":null,"host":null,"flow":null,"sni":null,"fp":null,"pbk":null,"sid":null,"mode":"auto","grpcHealthCheckTimeout":null,"grpcIdleTimeout":null,"grpcMultiMode":false})"},
      {"vless://u@[2001:db8::1]:8443?security=tls&type=grpc&path=%2Fsvc&host=a&flow=f&sni=s&fp=chrome&pbk=k&sid=1&mode=multi&health_check_timeout=5&idle_timeout=x&multiMode=true&security=none#",
       R"({"remark":"VLess Server","address":"2001:db8::1","port":8443,"protocol":"vless","isConnected":false,"uuid":"u","security":"none","type":"grpc","path":"/svc","host":"a","flow":"f","sni":"s","fp":"chrome","pbk":"k","sid":"1","mode":"multi","grpcHealthCheckTimeout":5,"grpcIdleTimeout":null,"grpcMultiMode":true})"},
      {"vless://u@h:2?multiMode=1&path=a+b&sni#r",
       R"({"remark":"r","address":"h","port":2,"protocol":"vless","isConnected":false,"uuid":"u","security":"reality","type":"tcp","path":"a b","host":null,"flow":null,"sni":"","fp":null,"pbk":null,"sid":null,"mode":"auto","grpcHealthCheckTimeout":null,"grpcIdleTimeout":null,"grpcMultiMode":false})"},
      {"vless://a@b@h:1#r",
       R"({"remark":"r","address":"h","port":1,"protocol":"vless","isConnected":false,"uuid":"a","security":"reality","type":"tcp","path":null,"host":null,"flow":null,"sni":null,"fp":null,"pbk":null,"sid":null,"mode":"auto","grpcHealthCheckTimeout":null,"grpcIdleTimeout":null,"grpcMultiMode":false})"},
      {"trojan://pw@h:443?security=none&type=ws&path=%2Fws&host=cdn&sni=s&fp=f&flow=ignored#T",
       R"({"remark":"T","address":"h","port":443,"protocol":"trojan","isConnected":false,"password":"pw","security":"none","type":"ws","path":"/ws","host":"cdn","sni":"s","fp":"f"})"},
      {"trojan://pw@h:8443",
       R"({"remark":"Trojan Server","address":"h","port":8443,"protocol":"trojan","isConnected":false,"password":"pw","security":"tls","type":"tcp","path":null,"host":null,"sni":null,"fp":null})"},
      {"trojan://pw@h", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(fieldsOf(parseOne(c.link)), c.fields) << c.link;
}

TEST(ParseLink, ShadowsocksForms) {
  // The password "p:w@x" holds both separators. It comes out whole only if the method ends at the
  // first ":" and the host starts after the last "@".
  const std::string fields =
      R"({"remark":"My SS","address":"h.example","port":8388,"protocol":"shadowsocks","isConnected":false,"method":"aes-256-gcm","password":"p:w@x","level":1,"network":"tcp"})";
  // These 17 bytes encode to 24 characters with one "=" at the end, which the second case cuts
  // off.
  std::string unpadded = base64Encode("aes-256-gcm:p:w@x");
  const std::string cases[] = {
      "ss://" + base64Encode("aes-256-gcm:p:w@x@h.example:8388") + "#My%20SS",
      "ss://" + unpadded.substr(0, unpadded.find('=')) + "@h.example:8388#My%20SS",
      "ss://aes-256-gcm:p:w@x@h.example:8388#My%20SS",
  };
  for (const auto& link : cases) EXPECT_EQ(fieldsOf(parseOne(link)), fields) << link;
  const std::string plainUser = "ss://" + base64Encode("aes-256-gcm:pw") + "@h.example:8388#My%20SS";
  EXPECT_EQ(fieldsOf(parseOne(plainUser)),
            R"({"remark":"My SS","address":"h.example","port":8388,"protocol":"shadowsocks","isConnected":false,"method":"aes-256-gcm","password":"pw","level":1,"network":"tcp"})");
  // The 14 bytes encode to 20 characters, the last one "=". Taking 19 removes just the padding,
  // and the result must equal that of the padded link.
  EXPECT_EQ(fieldsOf(parseOne("ss://" + base64Encode("aes-256-gcm:pw").substr(0, 19) + "@h.example:8388")),
            fieldsOf(parseOne("ss://" + base64Encode("aes-256-gcm:pw") + "@h.example:8388")))
      << "missing padding is added";
  // The remark of a Shadowsocks link starts after the last "#", so "#a#b" gives "b", yet the port
  // still ends at the first one. VLESS and Trojan keep everything after the first "#".
  EXPECT_EQ(fieldsOf(parseOne("ss://aes-256-gcm:pw@h.example:8388#a#b")),
            R"({"remark":"b","address":"h.example","port":8388,"protocol":"shadowsocks","isConnected":false,"method":"aes-256-gcm","password":"pw","level":1,"network":"tcp"})");
  // Here the address sits inside the Base64. Its brackets separate the colons of the IPv6 address
  // from the port's and are not stored.
  EXPECT_EQ(fieldsOf(parseOne("ss://" + base64Encode("m:p@[::1]:8388"))),
            R"({"remark":"Shadowsocks","address":"::1","port":8388,"protocol":"shadowsocks","isConnected":false,"method":"m","password":"p","level":1,"network":"tcp"})");
  EXPECT_EQ(parseOne("ss://justtext"), nullptr);
}

// What may follow a Shadowsocks link's port: a path, a query and the fragment, as the userinfo
// form writes them ("host:8388/?outline=1#Name"). A plugin cannot be carried: no server then.
TEST(ParseLink, ShadowsocksPortEndsAtPathQueryOrFragment) {
  const std::string base64User = base64Encode("aes-256-gcm:pw");
  struct Tail {
    std::string text;
    bool server;
  };
  // An empty plugin counts as none, so that link still gives a server. A plugin with a name gives
  // none, with or without the "/" before the query.
  const Tail tails[] = {{"#Name", true},           {"/#Name", true},           {"/?outline=1#Name", true},
                        {"?outline=1#Name", true}, {"/?plugin=#Name", true},   {"?plugin=x#Name", false},
                        {"/?plugin=obfs-local%3Bobfs%3Dhttp#Name", false}};
  // Two user forms, two hosts, three ports and seven tails make 84 links. Only port 8388 with one
  // of the five accepted tails gives a server, which is 20 of them.
  for (const std::string& user : {base64User, std::string("aes-256-gcm:pw")}) {
    for (const auto& [host, address] : {std::pair<std::string, std::string>{"h.example", "h.example"},
                                        std::pair<std::string, std::string>{"[2001:db8::1]", "2001:db8::1"}}) {
      for (const std::string port : {"8388", "0", "65536"}) {
        for (const Tail& tail : tails) {
          const std::string link = "ss://" + user + "@" + host + ":" + port + tail.text;
          LogCapture log;
          const auto config = std::dynamic_pointer_cast<const ShadowsocksConfig>(parseOne(link));
          // 0 and 65536 lie just outside the valid ports 1 to 65535, so they must fail with each
          // tail, even one that is fine by itself.
          if (!tail.server || port != "8388") {
            EXPECT_EQ(config, nullptr) << link;
            continue;
          }
          ASSERT_NE(config, nullptr) << link;
          EXPECT_EQ(config->method() + " " + config->password() + " " + config->address() + " " +
                        std::to_string(config->port()) + " " + config->remark(),
                    "aes-256-gcm pw " + address + " 8388 Name")
              << link;
        }
      }
    }
  }
  LogCapture log;
  EXPECT_EQ(parseOne("ss://" + base64User + "@h.example:8388/?plugin=v2ray-plugin#Name"), nullptr);
  // The reason is logged once and names the plugin as the cause, so this case can be told from an
  // unreadable link.
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.contains("Failed to parse config: Shadowsocks link needs a plugin, which is not supported"));
  EXPECT_FALSE(log.contains(base64User)) << "no credential in the line";
}

// A link written by toShareUrl reads back to the same server, whatever its password holds.
TEST(ParseLink, ShadowsocksShareLinksRoundTrip) {
  // The passwords hold the characters that split a link: "/", "?", "#", "@", ":" and "%". The IPv6
  // address is stored without brackets and must come back so, although its colons look like the
  // one before the port.
  for (const std::string password : {"pw", "p/w?x#y", "a@b:c", "100%"}) {
    for (const std::string address : {"h.example", "2001:db8::1"}) {
      const ShadowsocksConfig server({.id = "s", .remark = "My SS", .address = address, .port = 8388,
                                      .method = "aes-256-gcm", .password = password});
      const auto back = std::dynamic_pointer_cast<const ShadowsocksConfig>(parseOne(server.toShareUrl()));
      ASSERT_NE(back, nullptr) << password << " " << address;
      EXPECT_EQ(back->password(), password);
      EXPECT_EQ(back->address(), address);
      EXPECT_EQ(back->port(), 8388);
      EXPECT_EQ(back->remark(), "My SS");
      // Writing the parsed server again must give the same text, so repeated export and import
      // does not change a link step by step.
      EXPECT_EQ(back->toShareUrl(), server.toShareUrl());
    }
  }
}

TEST(ParseLink, RemarksDecodeInEveryKind) {
  // Percent escapes of two four-byte characters, a blank and plain letters. The same text is put
  // into the JSON of a VMess link and into the fragment of the other kinds.
  const std::string flag = "%F0%9F%87%A9%F0%9F%87%AA%20Berlin";
  const std::string decoded = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Berlin";
  for (const std::string& link :
       {vmess(R"({"add":"h","port":1,"ps":")" + flag + R"("})"), "vless://u@h:1#" + flag, "trojan://p@h:1#" + flag,
        "ss://" + base64Encode("m:p@h:1") + "#" + flag}) {
    const auto config = parseOne(link);
    ASSERT_NE(config, nullptr) << link;
    EXPECT_EQ(config->remark(), decoded) << link;
  }
}

TEST(ParseLink, RemarkEscapesByKind) {
  struct Case {
    std::string link;
    std::string remark;
    bool logged;
  } cases[] = {
      {vmess(R"({"add":"h","port":1,"ps":"Node \\u0031"})"), "Node 1", false},
      {vmess(R"({"add":"h","port":1,"ps":"\\ud83c\\udde9\\ud83c\\uddea"})"), "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", false},
      {vmess(R"({"add":"h","port":1,"ps":"lone \\ud83c!"})"), "lone \xEF\xBF\xBD!", false},
      {vmess(R"({"add":"h","port":1,"ps":"lone \\udde9"})"), "lone \xEF\xBF\xBD", false},
      {vmess(R"({"add":"h","port":1,"ps":"100% sure"})"), "100% sure", true},
      {"ss://" + base64Encode("m:p@h:1") + "#\\u0031", "1", false},
      {"ss://" + base64Encode("m:p@h:1") + "#100% sure", "100% sure", true},
      {"ss://" + base64Encode("m:p@h:1") + "#%FF", "%FF", true},
      {"vless://u@h:1#100% sure", "100% sure", false},
      {"trojan://p@h:1#\\u0031", "\\u0031", false},
      {"trojan://p@h:1#%FFx", "%FFx", true},
  };
  for (const auto& c : cases) {
    LogCapture log;
    const auto config = parseOne(c.link);
    ASSERT_NE(config, nullptr) << c.link;
    EXPECT_EQ(config->remark(), c.remark) << c.link;
    // The remark is the same whether decoding worked or fell back, so only the log line tells the
    // two apart.
    EXPECT_EQ(log.contains("Error decoding remark \""), c.logged) << c.link;
  }
}

// A fragment's remark: escapes decoded, the rest as written; what does not end as UTF-8 is kept
// as the normalized fragment, and logged.
TEST(ParseLink, FragmentRemarks) {
  // A "%" without two hex digits stays and decoding goes on behind it: "%zz%41" gives "%zzA" and
  // "%%41" gives "%A". A "+" stays a plus, unlike in the query. If the result is not UTF-8 the
  // whole fragment is kept escaped, so "%D0%9C%D0" does not become a letter and a rest, and a raw
  // blank shows as "%20". "%ED%A0%80" fails because UTF-8 does not allow surrogates.
  struct Case {
    std::string fragment;
    std::string remark;
    bool logged;
  } cases[] = {
      {"%F0%9F%87%B7%F0%9F%87%BA%20%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0", "\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", false},
      {"\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", false},
      {"%D0%9C\xD0\xBE%d1%81ква", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", false},
      {"a+b%2Bc", "a+b+c", false},
      {"50%", "50%", false},
      {"50%2", "50%2", false},
      {"%zz%41", "%zzA", false},
      {"%%41", "%A", false},
      {"tab\there#and hash", "tab\there#and hash", false},
      {"\\u0031", "\\u0031", false},
      {"%25", "%", false},
      {"%FF", "%FF", true},
      {"%D0", "%D0", true},
      {"%D0%9C%D0", "%D0%9C%D0", true},
      {"\xFF raw", "%FF%20raw", true},
      {"\xD0 cut", "%D0%20cut", true},
      {"%ED%A0%80", "%ED%A0%80", true},
  };
  for (const auto& c : cases) {
    // Both kinds must treat a fragment alike, so each case runs through both.
    for (const std::string& link : {"vless://u@h:1#" + c.fragment, "trojan://p@h:1#" + c.fragment}) {
      LogCapture log;
      const auto config = parseOne(link);
      ASSERT_NE(config, nullptr) << link;
      EXPECT_EQ(config->remark(), c.remark) << link;
      EXPECT_EQ(log.contains("Error decoding remark \""), c.logged) << link;
    }
  }
}

// The Base64 of a Shadowsocks link, whole or of its user part, in either alphabet and padded or not.
TEST(ParseLink, ShadowsocksBase64Forms) {
  struct Case {
    std::string link;
    std::string fields;
  } cases[] = {
      {"ss://YWVzLTI1Ni1nY206cD93QGguZXhhbXBsZTo4Mzg4", "aes-256-gcm p?w h.example 8388"},
      {"ss://YWVzLTI1Ni1nY206cD93QGguZXhhbXBsZTo4Mzg4=", "none"},
      {"ss://YWVzLTI1Ni1nY206cD93@h.example:8388", "aes-256-gcm p?w h.example 8388"},
      {"ss://YWVzLTI1Ni1nY206cD93QA@h.example:8388", "aes-256-gcm p?w@ h.example 8388"},
      {"ss://YWVzLTI1Ni1nY206cD93QA==@h.example:8388", "aes-256-gcm p?w@ h.example 8388"},
      {"ss://YWVzLTI1Ni1nY206cD93QA=@h.example:8388", "aes-256-gcm p?w@ h.example 8388"},
      {"ss://YWVzLTI1Ni1nY206cD93QA===@h.example:8388", "YWVzLTI1Ni1nY206cD93QA===  h.example 8388"},
      {"ss://YWVzLTI1Ni1nY206cD8_@h.example:8388", "aes-256-gcm p?? h.example 8388"},
      {"ss://YWVzLTI1Ni1nY206cD8/@h.example:8388", "aes-256-gcm p?? h.example 8388"},
      {"ss://YWVzLTI1Ni1nY206cD8 @h.example:8388", "YWVzLTI1Ni1nY206cD8   h.example 8388"},
      {"ss://m:p@h.example:8388:9", "m p h.example 8388"},
      {"ss://m:p@[2001:db8::1]:8388", "m p 2001:db8::1 8388"},
      {"ss://m:p@[2001:db8::1]8388", "none"},
      {"ss://m:p@h.example", "none"},
  };
  for (const auto& c : cases) {
    const auto config = std::dynamic_pointer_cast<const ShadowsocksConfig>(parseOne(c.link));
    // The fields are joined by blanks, so two blanks in a row in an expected text mark an empty
    // password.
    const std::string fields = config ? config->method() + " " + config->password() + " " + config->address() + " " +
                                            std::to_string(config->port())
                                      : "none";
    EXPECT_EQ(fields, c.fields) << c.link;
  }
}

TEST(ParseLink, LoggedRemarkCannotForgeLines) {
  LogCapture log;
  // The stray "%" is what gets the remark logged. The line break behind it would start a second
  // line that looks like a genuine entry if it were written raw.
  parseOne("ss://" + base64Encode("m:p@h:1") + "#50%\n[2026-01-01T00:00:00.000] forged");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].find('\n'), std::string::npos);
  // The break must appear as a backslash and an "n", so the remark can still be read within its
  // one line.
  EXPECT_NE(log.lines[0].find("\\n[2026"), std::string::npos);
}

// Credentials read from VLESS and Trojan links are percent-decoded, so a link written by
// toShareUrl reads back to the same field.
TEST(ParseLink, UserInfoRoundTrips) {
  // Each secret but the last holds something a link must escape or must not alter, such as "@",
  // ":", "%", "/", "?", "#", a plus sign or letters outside ASCII.
  for (const std::string secret : {"a@b", "p:ss", "50%", "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C", "a+b",
                                   "x/y?z#w", "plain"}) {
    const TrojanConfig trojan({.id = "t", .remark = "r", .address = "h", .port = 443, .password = secret});
    const auto trojanBack = std::dynamic_pointer_cast<const TrojanConfig>(parseOne(trojan.toShareUrl()));
    ASSERT_NE(trojanBack, nullptr) << secret;
    EXPECT_EQ(trojanBack->password(), secret);
    // Without exact decoding the escapes would pile up, "%" turning into "%25" and then "%2525"
    // with each trip.
    EXPECT_EQ(trojanBack->toShareUrl(), trojan.toShareUrl()) << "a second round trip writes the same link";

    const VlessConfig vless({.id = "v", .remark = "r", .address = "h", .port = 443, .uuid = secret});
    const auto vlessBack = std::dynamic_pointer_cast<const VlessConfig>(parseOne(vless.toShareUrl()));
    ASSERT_NE(vlessBack, nullptr) << secret;
    EXPECT_EQ(vlessBack->uuid(), secret);
  }
}

// The user part is decoded as the rest of the link is: a "%" that starts no escape stays.
TEST(ParseLink, StrayPercentInUserInfoStaysAsItIs) {
  // Unlike a remark, the user part falls back piece by piece: in "%D0%BF%FFx" the first two
  // escapes form a letter and are decoded, while "%FF" alone stays as written. An incomplete
  // sequence such as "%E2%82" stays too, and a kept escape keeps its lowercase digits.
  struct Case {
    const char* link;
    std::string secret;
  } cases[] = {
      {"trojan://a%2@h.example:443#r", "a%2"},
      {"trojan://pa%zzss@h:443#r", "pa%zzss"},
      {"trojan://100%25@h:443#r", "100%"},
      {"trojan://%FF@h:1", "%FF"},
      {"trojan://a%E2%82b@h:1", "a%E2%82b"},
      {"trojan://%D0%BF%FFx@h:1", "\xD0\xBF%FFx"},
      {"vless://id%ff%C3%A9@h:443#r", "id%ff\xC3\xA9"},
      {"vless://u%4@h:443#r", "u%4"},
      {"vless://%@h:443#r", "%"},
  };
  for (const auto& c : cases) {
    const auto config = parseOne(c.link);
    ASSERT_NE(config, nullptr) << c.link;
    const Json json = config->toJson();
    // A Trojan server stores its secret as "password", a VLESS server as "uuid"; the first key
    // present shows which kind was parsed.
    EXPECT_EQ(json.contains("password") ? json["password"] : json["uuid"], c.secret) << c.link;
  }
}

// Ports and time-outs are plain decimals: a sign, blanks or a port above 65,535 read as
// unreadable, as letters do, and a link without a port gives no server.
TEST(ParseLink, NumbersAreOnlyPlainDecimals) {
  // Quoted entries reach the parser as JSON texts, the bare ones as JSON numbers, and both must
  // follow the same rule. "0x1bb" would be 443 if hexadecimal were accepted.
  for (const std::string port : {R"("-5")", R"(" 443")", R"("+443")", R"("70000")", "-5", "70000", "443.5", R"("0x1bb")"}) {
    EXPECT_EQ(parseOne(vmess(R"({"add":"h","port":)" + port + "}")), nullptr) << port;
  }
  // The empty entry leaves a ":" with nothing behind it, which counts as no port and not as a
  // default one.
  for (const std::string port : {"-1", "70000", " 8388", "+8388", ""}) {
    EXPECT_EQ(parseOne("ss://" + base64Encode("m:p@h.example:" + port)), nullptr) << port;
  }
  for (const char* link : {"vless://u@h:70000", "vless://u@h:-1", "trojan://p@h:65536", "trojan://p@h:+1"}) {
    EXPECT_EQ(parseOne(link), nullptr) << link;
  }
  // 65535 is the highest valid port, so together with the 65536 above it fixes the upper bound
  // from both sides.
  for (const auto& [link, port] : {std::pair<std::string, int>{vmess(R"({"add":"h","port":"65535"})"), 65535},
                                    {"ss://" + base64Encode("m:p@h.example:8388"), 8388},
                                    {"trojan://p@h:65535", 65535}}) {
    const auto config = parseOne(link);
    ASSERT_NE(config, nullptr) << link;
    EXPECT_EQ(config->port(), port) << link;
  }
  // Unlike a bad port, a bad time-out costs only its own field: the server is kept with null
  // there. "%205" decodes to a blank and a 5, and 99999999999 does not fit into 32 bits.
  // idle_timeout=7 shows that the next value is still read.
  for (const char* timeout : {"-5", "+5", "%205", "5.0", "99999999999"}) {
    const auto config = parseOne(std::string("vless://u@h:1?type=grpc&health_check_timeout=") + timeout + "&idle_timeout=7");
    ASSERT_NE(config, nullptr) << timeout;
    EXPECT_EQ(config->toJson()["grpcHealthCheckTimeout"], nullptr) << timeout;
    EXPECT_EQ(config->toJson()["grpcIdleTimeout"], 7) << timeout;
  }
}

// Lines that name no reachable server give none, whatever else they hold.
TEST(ParseLink, LinksWithoutHostOrPortGiveNoServer) {
  // An empty host, a missing port and port 0 are tried with each kind of link, and for Shadowsocks
  // both inside and outside the Base64.
  const std::string lines[] = {
      "vless://", "vless://u@:443", "vless://u@h.example", "vless://u@h.example:0#r",
      "trojan://@:443", "trojan://p@h.example", "trojan://p@h.example:0",
      "ss://%%%zz@:8388", "ss://" + base64Encode("m:p@:8388"), "ss://" + base64Encode("m:p@h.example"), "ss://",
      vmess(R"({"port":443})"), vmess(R"({"add":"","port":443})"), vmess(R"({"add":"h.example"})"),
      vmess(R"({"add":"h.example","port":0})"),
  };
  for (const std::string& line : lines) {
    LogCapture log;
    EXPECT_EQ(parseOne(line), nullptr) << line;
    // The scheme was recognized, so the failure is reported. Lines with an unknown scheme are
    // dropped without a word.
    EXPECT_TRUE(log.contains("Failed to parse config: ")) << line;
  }
  // The text form of a subscription skips such lines too and returns an empty list, not null
  // entries or an exception.
  EXPECT_TRUE(SubscriptionParser::parsePlainTextSubscription("vless://\ntrojan://@:443\nss://%%%zz@:8388\n").configs.empty());
}

TEST(ParseLink, StoredJsonIsNotDecodedAgain) {
  const auto stored = ProtocolConfig::fromJson(Json::parse(
      R"({"id":"1","remark":"r","address":"h","port":1,"protocol":"trojan","password":"a%40b"})"));
  const auto trojan = std::dynamic_pointer_cast<const TrojanConfig>(stored);
  ASSERT_NE(trojan, nullptr);
  // "%40" is the escape for "@". Only links are decoded; decoding stored text as well would turn a
  // password that really contains "%40" into another one.
  EXPECT_EQ(trojan->password(), "a%40b");
  EXPECT_EQ(stored->toJson()["password"], "a%40b");
}

TEST(ParseLink, OtherSchemesAreDroppedSilently) {
  LogCapture log;
  for (const char* line : {"VLESS://u@h:1", "hy2://h:1", "ss:/x", "text"}) EXPECT_EQ(parseOne(line), nullptr);
  EXPECT_TRUE(log.lines.empty());
}

TEST(ParseLink, IdsAreUniqueWithinOneMillisecond) {
  const std::string a = SubscriptionParser::generateSequentialId();
  const std::string b = SubscriptionParser::generateSequentialId();
  EXPECT_NE(a, b);
  // The counter is the part after the last "_". Two calls can fall into the same millisecond, so
  // the counter has to keep the ids apart, and it grows by one per call.
  const auto counter = [](const std::string& id) { return std::stoull(id.substr(id.rfind('_') + 1)); };
  EXPECT_EQ(counter(b), counter(a) + 1);
}

// Reduces a result to its remarks in list order, so one comparison checks which servers were
// found, their order and any duplicates.
std::vector<std::string> remarks(const SubscriptionParseResult& result) {
  std::vector<std::string> out;
  for (const auto& config : result.configs) out.push_back(config->remark());
  return out;
}

TEST(ParseSubscription, PlainText) {
  // Mixes what real bodies contain: a byte order mark, blanks around links, an empty line, and
  // CRLF, a lone CR and LF as line ends. The uppercase scheme is dropped, so no "C" appears. The
  // "ss" line has no fragment and shows up under the default remark.
  const std::string body = "\xEF\xBB\xBF  trojan://p@h:1#A\r\n\r\n  vless://u@h:1#B  \rVLESS://u@h:1#C\nss://bad%zz@h:1\n"
                           "trojan://p@h:1#D";
  LogCapture log;
  const auto result = SubscriptionParser::parseSubscription(body, "https://example.com/sub?token=secret");
  EXPECT_EQ(remarks(result), (std::vector<std::string>{"A", "B", "Shadowsocks", "D"}));
  EXPECT_FALSE(result.info);
  EXPECT_TRUE(log.contains("Not a JSON format, trying as plain text: "));
  // The subscription's URL is passed in as well, and its token must not appear in a log line.
  for (const auto& line : log.lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

// An object under "response" or "data" replaces the outer one, so the outer "Z" is not read; a
// text there is ignored. Links come in the fixed order links, ssConfLinks, configs, items,
// whatever the order in the body, and other keys such as "extra" are not searched. Nested lists
// and object values are walked, with null and numbers passed over. Duplicates stay. A user of the
// wrong type ends the reading, so even valid links give no servers.
TEST(ParseSubscription, JsonBodies) {
  struct Case {
    const char* name;
    const char* body;
    std::vector<std::string> remarks;
    bool info;
  } cases[] = {
      {"empty object", "{}", {}, false},
      {"array on one line", R"(["trojan://p@h:1#A"])", {}, false},
      {"response unwrapped",
       R"({"response":{"user":{"username":"x"},"links":["trojan://p@h:1#A"]},"links":["trojan://p@h:1#Z"]})", {"A"}, true},
      {"data unwrapped", R"({"data":{"items":["trojan://p@h:1#A"]}})", {"A"}, false},
      {"text response ignored", R"({"response":"x","links":["trojan://p@h:1#A"]})", {"A"}, false},
      {"order of keys and duplicates",
       R"({"items":["trojan://p@h:1#I"],"configs":[{"name":"n","url":"trojan://p@h:1#C","n":5}],"ssConfLinks":" trojan://p@h:1#S ","links":[["trojan://p@h:1#L1"],{"a":"trojan://p@h:1#L2","b":null}],"extra":"trojan://p@h:1#X"})",
       {"L1", "L2", "S", "C", "I"}, false},
      {"same link twice", R"({"links":["trojan://p@h:1#A"],"items":["trojan://p@h:1#A"]})", {"A", "A"}, false},
      {"user as a list stops", R"({"user":[],"links":["trojan://p@h:1#A"]})", {}, false},
      {"username as a number stops", R"({"user":{"username":5},"links":["trojan://p@h:1#A"]})", {}, false},
  };
  for (const auto& c : cases) {
    const auto result = SubscriptionParser::parseSubscription(c.body, "");
    EXPECT_EQ(remarks(result), c.remarks) << c.name;
    EXPECT_EQ(result.info.has_value(), c.info) << c.name;
  }
}

TEST(ParseSubscription, UserInformation) {
  // Taken before parsing, because a missing expiry becomes the current time plus 30 days
  // (2,592,000 seconds). The result must lie between this moment and a second one taken
  // afterwards, each plus 30 days.
  const DateTime before = DateTime::now();
  const auto result = SubscriptionParser::parseSubscription(R"({"user":{"daysLeft":"12","trafficLimit":100}})", "");
  ASSERT_TRUE(result.info);
  const SubscriptionInfo& info = *result.info;
  EXPECT_EQ(info.username, "Unknown");
  EXPECT_EQ(info.shortUuid, "");
  // Whole numbers may arrive as text, so "12" reads as 12. The fraction 12.5 further down gives 0
  // and is not rounded.
  EXPECT_EQ(info.daysLeft, 12);
  EXPECT_EQ(info.trafficUsed, "0 B");
  EXPECT_EQ(info.trafficLimit, "100");
  EXPECT_EQ(info.lifetimeTrafficUsed, "0 B");
  EXPECT_EQ(info.trafficUsedBytes, std::nullopt);
  EXPECT_FALSE(info.isActive);
  EXPECT_EQ(info.userStatus, "UNKNOWN");
  // The expiry filled in by default is in local time, while a date read with a "Z" stays in UTC.
  EXPECT_FALSE(info.expiresAt.isUtc());
  EXPECT_GE(info.expiresAt, before + std::chrono::seconds(2'592'000));
  EXPECT_LE(info.expiresAt, DateTime::now() + std::chrono::seconds(2'592'000));

  // Shows the conversions with all fields present: a null limit reads "Unlimited", bytes given as
  // text become a number, 5.9 bytes are cut to 5, and the date is written back with milliseconds.
  const auto full = SubscriptionParser::parseSubscription(
      R"({"user":{"username":"ann","shortUuid":"s1","daysLeft":12.5,"trafficUsed":"1.00 GB","trafficLimit":null,
          "lifetimeTrafficUsed":"2.00 GB","trafficUsedBytes":"1073741824","trafficLimitBytes":5.9,"isActive":true,
          "userStatus":"ACTIVE","expiresAt":"2027-01-02T03:04:05Z"}})",
      "");
  ASSERT_TRUE(full.info);
  EXPECT_EQ(full.info->toJson().dump(),
            R"({"username":"ann","shortUuid":"s1","daysLeft":0,"trafficUsed":"1.00 GB","trafficLimit":"Unlimited","lifetimeTrafficUsed":"2.00 GB","trafficUsedBytes":1073741824,"trafficLimitBytes":5,"isActive":true,"userStatus":"ACTIVE","expiresAt":"2027-01-02T03:04:05.000Z"})");

  // A date that cannot be read falls back to the default, but a value of the wrong type, such as
  // the number 5 or the text "yes" for isActive, discards the user information altogether.
  const auto unreadableDate = SubscriptionParser::parseSubscription(R"({"user":{"expiresAt":"soon"}})", "");
  ASSERT_TRUE(unreadableDate.info);
  EXPECT_GE(unreadableDate.info->expiresAt, before + std::chrono::seconds(2'592'000));
  EXPECT_FALSE(SubscriptionParser::parseSubscription(R"({"user":{"expiresAt":5}})", "").info);
  EXPECT_FALSE(SubscriptionParser::parseSubscription(R"({"user":{"isActive":"yes"}})", "").info);
}

TEST(ParseSubscription, LargeBodiesParseOnASmallStack) {
  const std::string links = testing::mixedShareLinks(10'000);
  // The seconds carry 30,000 digits of fraction, so a date reader that takes one stack frame per
  // character would run out of stack here.
  const std::string panel = R"({"user":{"expiresAt":"2027-01-02T03:04:05.)" + std::string(30'000, '1') +
                            R"(Z"},"links":["trojan://p@h.example:443#T"]})";
  // Declared outside the lambda so that the checks can run after runOnSmallStack has returned.
  SubscriptionParseResult list, fromPanel;
  testing::runOnSmallStack([&] {
    list = SubscriptionParser::parseSubscription(links, "");
    fromPanel = SubscriptionParser::parseSubscription(panel, "");
  });
  EXPECT_EQ(list.configs.size(), 10'000u);
  ASSERT_TRUE(fromPanel.info);
  // Only the first six digits of the fraction are kept, which gives 111111 microseconds.
  EXPECT_EQ(fromPanel.info->expiresAt, DateTime::utc(2027, 1, 2, 3, 4, 5, 111111));
  EXPECT_EQ(fromPanel.configs.size(), 1u);
}

// The JSON reader fails on numbers out of range too; such a body is read as text.
TEST(ParseSubscription, NumbersOutOfRangeTakeThePlainTextRoad) {
  // The first number exceeds the range of a double. Read as text, the number's line is no link and
  // the second line gives the server "T".
  for (const std::string body : {"1e999\ntrojan://p@h.example:443#T", "-1e999\ntrojan://p@h.example:443#T",
                                 "18446744073709551616999e99999\ntrojan://p@h.example:443#T"}) {
    const auto result = SubscriptionParser::parseSubscription(body, "");
    ASSERT_EQ(result.configs.size(), 1u) << body;
    EXPECT_EQ(result.configs[0]->remark(), "T");
  }
  // This JSON is well formed except for the size of "n". As text it is a single line that does not
  // start with a scheme, so the link inside it is not found.
  EXPECT_TRUE(SubscriptionParser::parseSubscription(R"({"links":["trojan://p@h:1"],"n":1e999})", "").configs.empty());
}

// The reader and the walk over the links need no stack of their own; the text form of a field
// that is not a text (a "trafficLimit" of lists) does, so a body nested past the bound is not
// read as JSON at all. 256 levels are read, 257 are not.
TEST(ParseSubscription, JsonNestedPastTheBoundIsReadAsText) {
  // Builds a body with exactly the given depth. For 256 it nests 254 lists inside the outer object
  // and the user object.
  const auto body = [](int levels) {
    // "user" and its object are two of the levels.
    return R"({"user":{"trafficLimit":)" + std::string(levels - 2, '[') + std::string(levels - 2, ']') +
           R"(},"links":["trojan://p@h.example:443#T"]})";
  };
  const auto atBound = SubscriptionParser::parseSubscription(body(256), "");
  ASSERT_TRUE(atBound.info);
  // The limit is returned as the text of its JSON, all 254 pairs of brackets, which shows that the
  // deepest permitted value is really written out.
  EXPECT_EQ(atBound.info->trafficLimit, std::string(254, '[') + std::string(254, ']'));
  EXPECT_EQ(atBound.configs.size(), 1u);

  LogCapture log;
  const auto pastBound = SubscriptionParser::parseSubscription(body(257), "");
  EXPECT_FALSE(pastBound.info);
  EXPECT_TRUE(pastBound.configs.empty()) << "the one line is no share link";
  EXPECT_TRUE(log.contains("Not a JSON format, trying as plain text: JSON nested too deeply"));
}

TEST(ParseSubscription, DeepJsonIsNotWalked) {
  // 100,000 levels lie far past the bound of 256, so code that recursed once per level would
  // overflow the small stack before it could refuse the body.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deepObject = R"({"links":)" + deep + "}";
  const std::string deepUser = R"({"user":{"trafficLimit":)" + deep + R"(},"links":["trojan://p@h.example:443#T"]})";
  SubscriptionParseResult list, object, user;
  // The same nesting is placed at the top, under "links" and inside the user object, the three
  // places where it could lead into a walk or a conversion to text.
  testing::runOnSmallStack([&] {
    list = SubscriptionParser::parseSubscription(deep, "");
    object = SubscriptionParser::parseSubscription(deepObject, "");
    user = SubscriptionParser::parseSubscription(deepUser, "");
  });
  EXPECT_TRUE(list.configs.empty());
  EXPECT_TRUE(object.configs.empty());
  // The body is refused as JSON as a whole, so no information comes back, not even with the limit
  // left out.
  EXPECT_FALSE(user.info);
}

}  // namespace
}  // namespace app
