/*
 * Checks how a client name is read and whether a running tunnel may stay when a second start
 * comes. ChooseTunnelClient lower-cases the name, BuildTunnelSignature joins it with the settings,
 * and KeepsTunnel compares the running signature with the next one. The last test walks this whole
 * path, changing one thing per case.
 */
#include "plugin/tunnel_client.h"

#include <gtest/gtest.h>

#include "plugin/tun_settings.h"

namespace quorvel {
namespace {

TEST(TunnelClient, SpellingsOfTheClient) {
  struct Case {
    const char* client;
    bool sing_box;
    const char* lowered;
  };
  // Case is ignored but blanks are not, so "Sing-Box " does not select sing-box. An empty name is
  // replaced by hev-socks5-tunnel. An unknown one such as singbox keeps its text in lowered,
  // although name() gives hev-socks5-tunnel.
  for (const Case& c : {Case{"sing-box", true, "sing-box"}, Case{"SING-BOX", true, "sing-box"},
                        Case{"Sing-Box ", false, "sing-box "}, Case{"", false, "hev-socks5-tunnel"},
                        Case{"hev-socks5-tunnel", false, "hev-socks5-tunnel"},
                        Case{"singbox", false, "singbox"}}) {
    const TunnelClientChoice choice = ChooseTunnelClient(c.client);
    EXPECT_EQ(choice.sing_box, c.sing_box) << c.client;
    EXPECT_EQ(choice.lowered, c.lowered) << c.client;
    EXPECT_STREQ(choice.name(), c.sing_box ? "sing-box" : "hev-socks5-tunnel");
  }
}

TEST(TunnelClient, KeepsTunnelOnlyWhenRunningWithTheSameSignature) {
  EXPECT_TRUE(KeepsTunnel(true, "{\"client\":\"sing-box\"}", "{\"client\":\"sing-box\"}"));
  EXPECT_FALSE(KeepsTunnel(false, "{\"client\":\"sing-box\"}", "{\"client\":\"sing-box\"}"));
  EXPECT_FALSE(KeepsTunnel(true, "{\"client\":\"sing-box\"}", "{\"client\":\"hev-socks5-tunnel\"}"));
  // Two empty signatures are equal, yet the tunnel is not kept, so equality alone is not enough.
  EXPECT_FALSE(KeepsTunnel(true, "", ""));
}

// Whether a second start keeps the running tunnel, by what changed in between.
TEST(TunnelClient, SwitchOrRestartTable) {
  struct Case {
    const char* name;
    const char* client;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(TunSettings&);
    bool keeps;
  };
  const TunSettings before = [] {
    TunSettings settings;
    settings.siteRouting = {{"domain", {"a.com"}, "direct"}};
    settings.processRouting = {{"name", "a.exe", "proxy"}};
    return settings;
  }();
  for (const Case& c : {
           Case{"nothing", "sing-box", [](TunSettings&) {}, true},
           Case{"client spelling", "SING-BOX", [](TunSettings&) {}, true},
           Case{"primary DNS", "sing-box", [](TunSettings& s) { s.primaryDns = "9.9.9.9"; }, true},
           Case{"secondary DNS", "sing-box", [](TunSettings& s) { s.secondaryDns = ""; }, true},
           Case{"client", "hev-socks5-tunnel", [](TunSettings&) {}, false},
           Case{"client with a blank", "sing-box ", [](TunSettings&) {}, false},
           Case{"MTU", "sing-box", [](TunSettings& s) { s.mtu = 1400; }, false},
           Case{"selective routing", "sing-box", [](TunSettings& s) { s.selectiveRouting = true; }, false},
           Case{"site rule", "sing-box", [](TunSettings& s) { s.siteRouting[0].mode = "block"; }, false},
           Case{"process rule", "sing-box", [](TunSettings& s) { s.processRouting.clear(); }, false},
       }) {
    TunSettings after = before;
    c.change(after);
    // The signature takes the lowered name, so SING-BOX matches the running sing-box, while a
    // trailing blank survives and forces a restart.
    const std::string running = BuildTunnelSignature(ChooseTunnelClient("sing-box").lowered, before);
    const std::string next = BuildTunnelSignature(ChooseTunnelClient(c.client).lowered, after);
    EXPECT_EQ(KeepsTunnel(true, running, next), c.keeps) << c.name;
    // Checked for every case: without a running tunnel there is nothing to keep, even when the
    // signatures are equal.
    EXPECT_FALSE(KeepsTunnel(false, running, next)) << c.name;
  }
}

}  // namespace
}  // namespace quorvel
