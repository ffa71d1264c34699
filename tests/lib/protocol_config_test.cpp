/*
 * Pins how proxy configurations are read from stored JSON, written back, and turned into share
 * links. The reading tests send text through ProtocolConfig::fromJson, which chooses the kind from
 * the stored protocol value, and then compare toJson or expect a FormatError. The link tests skip
 * the JSON step for the four known kinds: they fill a fields struct, build the configuration from
 * it and compare toShareUrl with an exact string. The tests share no state, so a new case is
 * normally one more table row.
 */
#include <gtest/gtest.h>

#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/subscriptions/protocols/shadowsocks_config.h"
#include "lib/subscriptions/protocols/trojan_config.h"
#include "lib/subscriptions/protocols/vless_config.h"
#include "lib/subscriptions/protocols/vmess_config.h"
#include "lib/utils/base64.h"
#include "lib/utils/format_error.h"

namespace app {
namespace {

Json parse(const char* text) { return Json::parse(text); }

// A document without a protocol is read as vmess, and the short name "ss" is written back as
// "shadowsocks". An unknown protocol such as "wireguard" still loads, with the common keys only. A
// default fills a missing key, not an empty one: vless without mode gets "auto", while a stored ""
// stays "".
TEST(ProtocolConfigFromJson, ReadsEachKindWithDefaults) {
  struct Case {
    const char* stored;
    const char* written;
  } cases[] = {
      {R"({"id":"1","remark":"r","address":"a","port":1,"uuid":"u"})",
       R"({"id":"1","remark":"r","address":"a","port":1,"protocol":"vmess","isConnected":false,"uuid":"u","security":"auto","network":"tcp","path":null,"host":null,"sni":null,"fp":null})"},
      {R"({"id":"1","remark":"r","address":"a","port":1,"protocol":"vless","uuid":"u"})",
       R"({"id":"1","remark":"r","address":"a","port":1,"protocol":"vless","isConnected":false,"uuid":"u","security":"reality","type":"tcp","path":null,"host":null,"flow":null,"sni":null,"fp":null,"pbk":null,"sid":null,"mode":"auto","grpcHealthCheckTimeout":null,"grpcIdleTimeout":null,"grpcMultiMode":null})"},
      {R"({"id":"1","remark":"r","address":"a","port":1,"protocol":"vless","uuid":"u","mode":"","isConnected":true,"grpcMultiMode":false,"grpcIdleTimeout":7})",
       R"({"id":"1","remark":"r","address":"a","port":1,"protocol":"vless","isConnected":true,"uuid":"u","security":"reality","type":"tcp","path":null,"host":null,"flow":null,"sni":null,"fp":null,"pbk":null,"sid":null,"mode":"","grpcHealthCheckTimeout":null,"grpcIdleTimeout":7,"grpcMultiMode":false})"},
      {R"({"protocol":"trojan","port":2,"id":"1","remark":"r","address":"a","password":"p","sni":null})",
       R"({"id":"1","remark":"r","address":"a","port":2,"protocol":"trojan","isConnected":false,"password":"p","security":"tls","type":"tcp","path":null,"host":null,"sni":null,"fp":null})"},
      {R"({"id":"1","remark":"r","address":"a","port":3,"protocol":"ss","method":"m","password":"p"})",
       R"({"id":"1","remark":"r","address":"a","port":3,"protocol":"shadowsocks","isConnected":false,"method":"m","password":"p","level":1,"network":"tcp"})"},
      {R"({"id":"1","remark":"r","address":"a","port":4,"protocol":"wireguard"})",
       R"({"id":"1","remark":"r","address":"a","port":4,"protocol":"wireguard","isConnected":false})"},
  };
  for (const auto& c : cases) {
    const auto config = ProtocolConfig::fromJson(parse(c.stored));
    // Comparing dumps rather than values pins the key order too. The trojan row stores protocol
    // and port first, yet the output must begin with id. The expected text is parsed and dumped as
    // well, so its spacing does not matter.
    EXPECT_EQ(config->toJson().dump(), parse(c.written).dump()) << c.stored;
  }
}

// Nothing is converted to fit: a port of 1.5 or "1", or a flag stored as "true" in quotes, is
// refused. The port 99999999999 is beyond 32 bits and must fail rather than wrap. Rows without a
// protocol follow the vmess path, so the third one fails for its missing uuid.
TEST(ProtocolConfigFromJson, FailsOnMissingKeysAndWrongTypes) {
  const char* cases[] = {
      R"({"remark":"r","address":"a","port":1,"uuid":"u"})",
      R"({"id":"1","remark":"r","address":"a","uuid":"u"})",
      R"({"id":"1","remark":"r","address":"a","port":1})",
      R"({"id":"1","remark":"r","address":"a","port":1.5,"uuid":"u"})",
      R"({"id":"1","remark":"r","address":"a","port":"1","uuid":"u"})",
      R"({"id":"1","remark":"r","address":"a","port":1,"uuid":"u","isConnected":"true"})",
      R"({"id":1,"remark":"r","address":"a","port":1,"uuid":"u"})",
      R"({"id":"1","remark":"r","address":"a","port":1,"uuid":"u","sni":5})",
      R"({"id":"1","remark":"r","address":"a","port":1,"protocol":7,"uuid":"u"})",
      R"({"id":"1","remark":"r","address":"a","port":1,"protocol":"vless","uuid":"u","grpcMultiMode":"true"})",
      R"({"id":"1","remark":"r","address":"a","port":1,"protocol":"vless","uuid":"u","grpcIdleTimeout":2.5})",
      R"({"id":"1","remark":"r","address":"a","port":1,"protocol":"trojan"})",
      R"({"id":"1","remark":"r","address":"a","port":1,"protocol":"ss","method":"m"})",
      R"({"id":"1","remark":"r","address":"a","port":1,"protocol":"ss","method":"m","password":"p","level":"1"})",
      R"({"id":"1","remark":"r","address":"a","port":99999999999,"uuid":"u"})",
      R"(["not an object"])",
  };
  for (const char* stored : cases) EXPECT_THROW(ProtocolConfig::fromJson(parse(stored)), FormatError) << stored;
}

VlessFields vless() { return {.id = "v1", .remark = "My server", .address = "example.com", .port = 443, .uuid = "uid"}; }

// The mode is written even when the field is empty, as "auto", while other empty or unset values
// leave no parameter. An optional flag differs: multiMode=false appears because it was set. The
// same blank is escaped in two ways, as + in the query and %20 in the remark. An IPv6 address gets
// brackets so that its colons cannot run into the port.
TEST(ShareUrl, Vless) {
  struct Case {
    VlessFields fields;
    const char* url;
  } cases[] = {
      {{.id = "v", .remark = "R", .address = "h", .port = 1, .uuid = "u", .mode = ""}, "vless://u@h:1?mode=auto#R"},
      {{.id = "v", .remark = "a b", .address = "h", .port = 1, .uuid = "u", .security = "tls", .type = "ws",
        .path = "/a b", .host = "", .sni = "s.example", .fp = "chrome", .mode = "multi",
        .grpcHealthCheckTimeout = 20, .grpcIdleTimeout = 60, .grpcMultiMode = false},
       "vless://u@h:1?security=tls&type=ws&path=%2Fa+b&sni=s.example&fp=chrome&mode=multi&idle_timeout=60&"
       "health_check_timeout=20&multiMode=false#a%20b"},
      {{.id = "v", .remark = "R", .address = "h", .port = 1, .uuid = "u", .security = "", .type = "",
        .flow = "xtls-rprx-vision", .pbk = "k", .sid = "ab", .grpcMultiMode = true},
       "vless://u@h:1?flow=xtls-rprx-vision&pbk=k&sid=ab&mode=auto&multiMode=true#R"},
      {{.id = "v", .remark = "R", .address = "2001:db8::1", .port = 1, .uuid = "u"}, "vless://u@[2001:db8::1]:1?mode=auto#R"},
  };
  for (const auto& c : cases) EXPECT_EQ(VlessConfig(c.fields).toShareUrl(), c.url);
}

// With nothing to add there is no question mark at all. The password is escaped because @ and :
// separate parts of a link: "a@b:c" becomes "a%40b%3Ac".
TEST(ShareUrl, Trojan) {
  struct Case {
    TrojanFields fields;
    const char* url;
  } cases[] = {
      {{.id = "t", .remark = "R", .address = "h", .port = 443, .password = "pw"}, "trojan://pw@h:443#R"},
      {{.id = "t", .remark = "R", .address = "h", .port = 443, .password = "a@b:c", .security = "none",
        .type = "grpc", .path = "svc", .host = "", .sni = "s", .fp = ""},
       "trojan://a%40b%3Ac@h:443?security=none&type=grpc&path=svc&sni=s#R"},
      {{.id = "t", .remark = "R", .address = "::1", .port = 443, .password = "p"}, "trojan://p@[::1]:443#R"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrojanConfig(c.fields).toShareUrl(), c.url);
}

std::string vmessLinkJson(const VmessConfig& config) {
  const std::string url = config.toShareUrl();
  EXPECT_EQ(url.rfind("vmess://", 0), 0u);
  return base64Decode(url.substr(8));
}

// The tls key follows from sni or fp: either one with a value adds it, as the second row shows
// with an empty sni and fp "chrome". The port is written as a string, and the chosen security does
// not appear in the link.
TEST(ShareUrl, VmessDropsEmptyValues) {
  struct Case {
    VmessFields fields;
    const char* json;
  } cases[] = {
      {{.id = "m", .remark = "R", .address = "h", .port = 80, .uuid = "u", .security = "aes-128-gcm"},
       R"({"v":"2","ps":"R","add":"h","port":"80","id":"u","aid":"0","net":"tcp","type":"none"})"},
      {{.id = "m", .remark = "\xD0\x9C\xD0\xBE\xD0\xB9", .address = "h", .port = 80, .uuid = "u", .network = "ws",
        .path = "/ws", .host = "cdn", .sni = "", .fp = "chrome"},
       R"({"v":"2","ps":"Мой","add":"h","port":"80","id":"u","aid":"0","net":"ws","type":"none","host":"cdn","path":"/ws","tls":"tls","fp":"chrome"})"},
      {{.id = "m", .remark = "", .address = "h", .port = 80, .uuid = "u", .network = "", .sni = "s"},
       R"({"v":"2","add":"h","port":"80","id":"u","aid":"0","type":"none","tls":"tls","sni":"s"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(vmessLinkJson(VmessConfig(c.fields)), c.json);
}

// Method, password, address and port are encoded as one piece, so the @ and : in the password need
// no escaping. Only the remark stays outside, percent-escaped.
TEST(ShareUrl, ShadowsocksKeepsPasswordInsideBase64) {
  const ShadowsocksConfig config({.id = "s", .remark = "My SS", .address = "h", .port = 8388,
                                  .method = "chacha20-ietf-poly1305", .password = "p:a@ss"});
  EXPECT_EQ(config.toShareUrl(), "ss://" + base64Encode("chacha20-ietf-poly1305:p:a@ss@h:8388") + "#My%20SS");
  const ShadowsocksConfig v6({.id = "s", .remark = "R", .address = "::1", .port = 1, .method = "m", .password = "p"});
  EXPECT_EQ(v6.toShareUrl(), "ss://" + base64Encode("m:p@[::1]:1") + "#R");
}

// A kind without its own class uses its stored protocol as the scheme, here "hy2", and still
// brackets an IPv6 address.
TEST(ShareUrl, PlainConfigurationWritesNoRemark) {
  const auto config = ProtocolConfig::fromJson(parse(R"({"id":"1","remark":"r","address":"::1","port":4,"protocol":"hy2"})"));
  EXPECT_EQ(config->toShareUrl(), "hy2://[::1]:4");
}

// The fields carry no protocol, so the class alone decides it. The shadowsocks values match the
// defaults that reading from JSON fills in.
TEST(ProtocolConfig, ConstructorsFixTheProtocol) {
  EXPECT_EQ(VlessConfig(vless()).protocol(), "vless");
  EXPECT_EQ(VmessConfig({.uuid = "u"}).protocol(), "vmess");
  EXPECT_EQ(TrojanConfig({.password = "p"}).protocol(), "trojan");
  const ShadowsocksConfig ss({.method = "m", .password = "p"});
  EXPECT_EQ(ss.protocol(), "shadowsocks");
  EXPECT_EQ(ss.level(), 1);
  EXPECT_EQ(ss.network(), "tcp");
  EXPECT_FALSE(ss.isConnected());
}

}  // namespace
}  // namespace app
