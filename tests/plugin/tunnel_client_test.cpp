#include "plugin/tunnel_client.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(TunnelClient, SpellingsOfTheClient) {
  struct Case {
    const char* client;
    bool sing_box;
    const char* lowered;
  };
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
  EXPECT_FALSE(KeepsTunnel(true, "", ""));
}

}  // namespace
}  // namespace quorvel
