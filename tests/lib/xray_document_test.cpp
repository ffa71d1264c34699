/*
 * Pins the exact JSON that the protocol configs generate for Xray and what applyDisableAdsRule
 * makes of such a document. The outbound tests build a config from a fields struct, take its first
 * outbound as compact text and compare it with a string put together from a shared prefix, a
 * per-case stream part and a shared tail. Since text is compared, a moved key fails a test just as
 * a wrong value does. The ads rule tests pass whole documents through the patch, switched on and
 * off, and check what is added, kept or removed.
 */
#include <gtest/gtest.h>

#include "lib/engine/xray_config_patches.h"
#include "lib/subscriptions/protocols/shadowsocks_config.h"
#include "lib/subscriptions/protocols/trojan_config.h"
#include "lib/subscriptions/protocols/vless_config.h"
#include "lib/subscriptions/protocols/vmess_config.h"

namespace app {
namespace {

// The proxy outbound, compared as compact text so that the key order counts.
std::string proxyOutbound(const ProtocolConfig& config) { return config.toXrayConfig()["outbounds"][0].dump(); }
// Parsing and dumping again takes the layout out of a raw string, so expectations may be written
// over several lines. Key order survives the round trip, which the unsorted keys in these
// expectations rely on.
std::string compact(const char* json) { return Json::parse(json).dump(); }

TEST(XrayDocument, FrameAroundTheProxyOutbound) {
  // "quic" gets no transport block of its own, so the stream settings stay at network and security
  // and the test can look at the frame. The user security "auto" is not given here: it is the
  // default of the fields.
  const VmessConfig config({.id = "m", .remark = "r", .address = "h", .port = 1, .uuid = "u", .network = "quic"});
  EXPECT_EQ(config.toFullXrayConfig().dump(), compact(R"({
    "log": {"loglevel": "warning"},
    "inbounds": [{"tag": "socks", "port": 10808, "listen": "127.0.0.1", "protocol": "socks",
                  "sniffing": {"enabled": false, "routeOnly": true}, "settings": {"auth": "noauth", "udp": true}}],
    "outbounds": [
      {"protocol": "vmess", "settings": {"vnext": [{"address": "h", "port": 1, "users": [{"id": "u", "security": "auto"}]}]},
       "streamSettings": {"network": "quic", "security": "none"}, "tag": "proxy"},
      {"tag": "direct", "protocol": "freedom", "settings": {}}]})"));
}

TEST(XrayDocument, VlessOutbounds) {
  // The least a VLESS server needs. What the first case shows beyond it comes from defaults: tcp,
  // reality, fingerprint "chrome" and spiderX "/".
  const VlessFields base{.id = "v", .remark = "r", .address = "h", .port = 443, .uuid = "u"};
  // The cases mark where an unset value is treated differently. Without sni, reality writes an
  // empty serverName while tls writes null, and the "chrome" fingerprint is filled in for reality
  // but not for tls. For grpc, mode "multi" gives multiMode true unless grpcMultiMode is set: with
  // mode "multi" and grpcMultiMode false the result is false. An empty host leaves authority out,
  // and a security other than tls or reality adds no security block.
  struct Case {
    const char* name;
    VlessFields fields;
    // Raw JSON of the whole streamSettings object, pasted into the expectation unparsed, so it has
    // to be compact already.
    const char* stream;
    // A raw JSON token rather than a plain string: a flow carries its own quotes, and a missing
    // flow is the bare word null.
    const char* flow;
  } cases[] = {
      {"reality defaults", base,
       R"({"network":"tcp","security":"reality","realitySettings":{"show":false,"fingerprint":"chrome","serverName":"","publicKey":"","shortId":"","spiderX":"/"},"tcpSettings":{"header":{"type":"none"}}})",
       "null"},
      {"reality with vision flow",
       {.id = "v", .remark = "r", .address = "h", .port = 443, .uuid = "u", .flow = "xtls-rprx-vision", .sni = "s",
        .fp = "firefox", .pbk = "key", .sid = "0a"},
       R"({"network":"tcp","security":"reality","realitySettings":{"show":false,"fingerprint":"firefox","serverName":"s","publicKey":"key","shortId":"0a","spiderX":"/"},"tcpSettings":{"header":{"type":"none"}}})",
       R"("xtls-rprx-vision")"},
      {"tls over ws without names",
       {.id = "v", .remark = "r", .address = "h", .port = 443, .uuid = "u", .security = "tls", .type = "ws"},
       R"({"network":"ws","security":"tls","tlsSettings":{"serverName":null,"fingerprint":null},"wsSettings":{"path":null,"headers":{"Host":null}}})",
       "null"},
      {"xhttp",
       {.id = "v", .remark = "r", .address = "h", .port = 443, .uuid = "u", .security = "none", .type = "xhttp", .mode = ""},
       R"({"network":"xhttp","security":"none","xhttpSettings":{"path":"/","mode":"auto"}})", "null"},
      {"grpc multi from mode",
       {.id = "v", .remark = "r", .address = "h", .port = 443, .uuid = "u", .security = "tls", .type = "grpc",
        .host = "", .sni = "s", .mode = "multi"},
       R"({"network":"grpc","security":"tls","tlsSettings":{"serverName":"s","fingerprint":null},"grpcSettings":{"serviceName":"","multiMode":true,"idle_timeout":60,"health_check_timeout":20}})",
       "null"},
      {"grpc with options",
       {.id = "v", .remark = "r", .address = "h", .port = 443, .uuid = "u", .security = "x", .type = "grpc",
        .path = "svc", .host = "auth.example", .mode = "multi", .grpcHealthCheckTimeout = 5, .grpcIdleTimeout = 9,
        .grpcMultiMode = false},
       R"({"network":"grpc","security":"x","grpcSettings":{"serviceName":"svc","multiMode":false,"idle_timeout":9,"health_check_timeout":5,"authority":"auth.example"}})",
       "null"},
      {"other transport",
       {.id = "v", .remark = "r", .address = "h", .port = 443, .uuid = "u", .type = "kcp"},
       R"({"network":"kcp","security":"reality","realitySettings":{"show":false,"fingerprint":"chrome","serverName":"","publicKey":"","shortId":"","spiderX":"/"}})",
       "null"},
  };
  for (const auto& c : cases) {
    // The flow sits in the middle of the user object, so the text is joined around it. Key order
    // here is part of what is tested.
    const std::string expected = std::string(R"({"protocol":"vless","settings":{"vnext":[{"address":"h","port":443,"users":[{"id":"u","flow":)") +
                                 c.flow + R"(,"encryption":"none"}]}]},"streamSettings":)" + c.stream + R"(,"tag":"proxy"})";
    EXPECT_EQ(proxyOutbound(VlessConfig(c.fields)), expected) << c.name;
  }
}

TEST(XrayDocument, VmessOutbounds) {
  struct Case {
    const char* name;
    // Address and port are left out in these cases, so the expected text carries an empty address
    // and port 0.
    VmessFields fields;
    const char* stream;
  } cases[] = {
      {"plain tcp", {.uuid = "u"}, R"({"network":"tcp","security":"none","tcpSettings":{"header":{"type":"none"}}})"},
      {"sni turns tls on", {.uuid = "u", .network = "ws", .path = "/p", .host = "cdn", .sni = "s", .fp = "chrome"},
       R"({"network":"ws","security":"tls","tlsSettings":{"serverName":"s","fingerprint":"chrome"},"wsSettings":{"path":"/p","headers":{"Host":"cdn"}}})"},
      {"security tls without sni", {.uuid = "u", .security = "tls", .network = "ws"},
       R"({"network":"ws","security":"tls","tlsSettings":{"serverName":null,"fingerprint":null},"wsSettings":{"path":null,"headers":{"Host":null}}})"},
  };
  for (const auto& c : cases) {
    // The same security field feeds two places. With "tls" it appears as the user's security and
    // also turns on tls for the stream; with the default it stays on the user, and the stream has
    // tls just when an sni is given.
    const std::string expected =
        std::string(R"({"protocol":"vmess","settings":{"vnext":[{"address":"","port":0,"users":[{"id":"u","security":")") +
        c.fields.security + R"("}]}]},"streamSettings":)" + c.stream + R"(,"tag":"proxy"})";
    EXPECT_EQ(proxyOutbound(VmessConfig(c.fields)), expected) << c.name;
  }
}

TEST(XrayDocument, TrojanOutbounds) {
  struct Case {
    const char* name;
    // The server name comes from sni, then host, then address, and a value that is set but empty
    // ends the search: with sni and host both "" the name is "" and not "h.example". An empty host
    // also leaves the ws headers empty. Unlike VLESS, an unset fingerprint is left out instead of
    // written as null.
    TrojanFields fields;
    const char* stream;
  } cases[] = {
      {"address as server name", {.address = "h.example", .port = 443, .password = "p"},
       R"({"network":"tcp","security":"tls","tlsSettings":{"serverName":"h.example","allowInsecure":false,"show":false},"tcpSettings":{"header":{"type":"none"}}})"},
      {"host before address, empty sni counts as set",
       {.address = "h.example", .port = 443, .password = "p", .type = "ws", .host = "cdn", .fp = "chrome"},
       R"({"network":"ws","security":"tls","tlsSettings":{"serverName":"cdn","allowInsecure":false,"show":false,"fingerprint":"chrome"},"wsSettings":{"path":"/","headers":{"Host":"cdn"}}})"},
      {"empty sni", {.address = "h.example", .port = 443, .password = "p", .type = "ws", .host = "", .sni = ""},
       R"({"network":"ws","security":"tls","tlsSettings":{"serverName":"","allowInsecure":false,"show":false},"wsSettings":{"path":"/","headers":{}}})"},
      {"grpc without tls", {.address = "h.example", .port = 443, .password = "p", .security = "none", .type = "grpc"},
       R"({"network":"grpc","security":"none","grpcSettings":{"serviceName":""}})"},
  };
  for (const auto& c : cases) {
    // Trojan puts a disabled mux between the stream settings and the tag, whatever the transport,
    // so it belongs to the shared tail.
    const std::string expected =
        std::string(R"({"protocol":"trojan","settings":{"servers":[{"address":"h.example","port":443,"password":"p","flow":""}]},"streamSettings":)") +
        c.stream + R"(,"mux":{"enabled":false},"tag":"proxy"})";
    EXPECT_EQ(proxyOutbound(TrojanConfig(c.fields)), expected) << c.name;
  }
}

TEST(XrayDocument, ShadowsocksAndPlainOutbounds) {
  // The network goes straight into streamSettings, with no security and no transport block beside
  // it.
  const ShadowsocksConfig ss({.address = "h", .port = 8388, .method = "aes-256-gcm", .password = "p", .level = 0, .network = "udp"});
  EXPECT_EQ(proxyOutbound(ss),
            compact(R"({"protocol":"shadowsocks","settings":{"servers":[{"address":"h","port":8388,"method":"aes-256-gcm","password":"p","level":0,"ota":false}]},"streamSettings":{"network":"udp"},"tag":"proxy"})"));
  // A protocol without a config class of its own still loads. Its outbound is a bare one with
  // empty settings, and the tag comes first, unlike in the typed outbounds.
  const auto plain = ProtocolConfig::fromJson(Json::parse(R"({"id":"1","remark":"r","address":"a","port":4,"protocol":"hy2"})"));
  EXPECT_EQ(proxyOutbound(*plain), R"({"tag":"proxy","protocol":"hy2","settings":{}})");
}

// The rule is recognised by its whole content, so a rule with one more domain is a different rule.
// The key order matters where the patched document is compared as text.
constexpr char kAdRule[] = R"({"type":"field","domain":["geosite:category-ads-all"],"outboundTag":"block"})";
constexpr char kBlock[] = R"({"tag":"block","protocol":"blackhole","settings":{}})";

TEST(DisableAdsRule, OnAddsBlockOutboundAndRuleFirst) {
  const Json document = VlessConfig({.uuid = "u"}).toFullXrayConfig();
  const Json patched = applyDisableAdsRule(document, true);
  // Collects the top-level keys in document order, to show that routing is appended at the end and
  // the generated keys keep their places.
  std::vector<std::string> keys;
  for (auto it = patched.begin(); it != patched.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"log", "inbounds", "outbounds", "routing"}));
  // The block outbound has to go after the existing ones. Xray sends traffic that matches no rule
  // to the first outbound, so putting block in front would stop all of it.
  EXPECT_EQ(patched["outbounds"][1]["tag"], "direct");
  EXPECT_EQ(patched["outbounds"][2].dump(), kBlock);
  EXPECT_EQ(patched["routing"].dump(), std::string(R"({"rules":[)") + kAdRule + "]}");
  EXPECT_EQ(document, VlessConfig({.uuid = "u"}).toFullXrayConfig()) << "the input is left as it is";
  // The patch can be applied to a document that already has the rule and the outbound without
  // doubling either.
  EXPECT_EQ(applyDisableAdsRule(patched, true), patched) << "applying twice changes nothing";
}

// Switching off takes out the exact rule, then an emptied rules list, then a routing object with
// nothing else in it, but leaves the block outbound since other rules may use it. Switching on
// looks for an outbound tagged "block" and adds one if there is none, and makes the rule the
// first: in [direct, ads] the ads rule is moved to give [ads, direct]. A routing that is not an
// object is dropped when switching off.
TEST(DisableAdsRule, Table) {
  struct Case {
    const char* name;
    const char* document;
    bool enabled;
    const char* result;
  } cases[] = {
      {"off on a fresh document", R"({"log":{},"outbounds":[{"tag":"proxy"}]})", false,
       R"({"log":{},"outbounds":[{"tag":"proxy"}]})"},
      {"off keeps other rules and the block outbound",
       R"({"outbounds":[{"tag":"block"}],"routing":{"domainStrategy":"AsIs","rules":[{"type":"field","domain":["geosite:category-ads-all"],"outboundTag":"block"},{"type":"field","ip":["10.0.0.0/8"],"outboundTag":"direct"}]}})",
       false,
       R"({"outbounds":[{"tag":"block"}],"routing":{"domainStrategy":"AsIs","rules":[{"type":"field","ip":["10.0.0.0/8"],"outboundTag":"direct"}]}})"},
      {"off removes a routing left empty",
       R"({"outbounds":[{"tag":"block"}],"routing":{"rules":[{"type":"field","domain":["geosite:category-ads-all"],"outboundTag":"block"}]}})",
       false, R"({"outbounds":[{"tag":"block"}]})"},
      {"off keeps a routing with other keys",
       R"({"routing":{"rules":[{"type":"field","domain":["geosite:category-ads-all"],"outboundTag":"block"}],"domainStrategy":"IPIfNonMatch"}})",
       false, R"({"routing":{"domainStrategy":"IPIfNonMatch"}})"},
      {"on inserts before a rule that only looks alike",
       R"({"outbounds":[],"routing":{"rules":[{"type":"field","outboundTag":"block","domain":["geosite:category-ads-all","ads.example"]}]}})",
       true,
       R"({"outbounds":[{"tag":"block","protocol":"blackhole","settings":{}}],"routing":{"rules":[{"type":"field","domain":["geosite:category-ads-all"],"outboundTag":"block"},{"type":"field","outboundTag":"block","domain":["geosite:category-ads-all","ads.example"]}]}})"},
      {"on keeps an existing block outbound and moves a late rule to the front",
       R"({"outbounds":[{"tag":"block","protocol":"blackhole"}],"routing":{"rules":[{"outboundTag":"direct"},{"type":"field","domain":["geosite:category-ads-all"],"outboundTag":"block"}]}})",
       true,
       R"({"outbounds":[{"tag":"block","protocol":"blackhole"}],"routing":{"rules":[{"type":"field","domain":["geosite:category-ads-all"],"outboundTag":"block"},{"outboundTag":"direct"}]}})"},
      {"on without outbounds appends them", R"({"log":{}})", true,
       R"({"log":{},"outbounds":[{"tag":"block","protocol":"blackhole","settings":{}}],"routing":{"rules":[{"type":"field","domain":["geosite:category-ads-all"],"outboundTag":"block"}]}})"},
      {"off with a routing that is not an object", R"({"routing":"x"})", false, R"({})"},
  };
  for (const auto& c : cases) {
    // The result is compared as text, so the order of rules, outbounds and keys is checked along
    // with their values.
    EXPECT_EQ(applyDisableAdsRule(Json::parse(c.document), c.enabled).dump(), compact(c.result)) << c.name;
  }
}

}  // namespace
}  // namespace app
