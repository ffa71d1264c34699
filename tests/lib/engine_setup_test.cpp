// The engine over the real server store, subscription download and preference store (in memory):
// a pasted share link becomes a stored subscription with its server, and a restart reads it back.
#include "lib/engine/engine_setup.h"

#include <gtest/gtest.h>

#include "lib/engine/xray_provider.h"
#include "lib/engine/xray_service_factory.h"
#include "lib/subscriptions/subscription_expiry_notification_service.h"
#include "tests/lib/fixtures/engine_fakes.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app::testing {
namespace {

TEST(EngineSetup, PastedLinkIsStoredAndReadBackAfterARestart) {
  toolkit::VirtualTimeLoop loop;
  ScriptedPlugin plugin;
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  auto preferences = std::make_shared<platform::InMemoryPreferenceStore>();
  platform::Services services;
  services.tcp = nullptr;
  services.makeHttpClient = [](platform::HttpClientOptions) {
    return std::make_shared<platform::FakeHttpClient>([](const platform::HttpRequest&) -> platform::HttpResponse {
      throw std::runtime_error("no network in this test");
    });
  };
  services.deviceInfo = std::make_shared<platform::FixedDeviceInfo>(platform::FixedDeviceInfo::sample());
  auto ports = makeEnginePorts(services, preferences);
  const std::string link =
      "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@srv.example.net:443?security=tls&type=ws&path=%2Fws#Amsterdam";

  {
    XrayProvider provider(XrayServiceFactory::create(plugin.channel(), ports), ports);
    loop.runUntilIdle();
    auto adding = provider.addSubscription(link);
    loop.runUntilIdle();
    ASSERT_TRUE(adding.isCompleted());
    EXPECT_EQ(provider.error(), "");
    ASSERT_EQ(provider.subscriptions().size(), 1u);
    EXPECT_EQ(provider.subscriptions()[0].name, "Imported srv.example.net");
    ASSERT_EQ(provider.configs().size(), 1u);
    EXPECT_EQ(provider.configs()[0]->remark(), "Amsterdam");
    provider.dispose();
  }

  XrayProvider restarted(XrayServiceFactory::create(plugin.channel(), ports), ports);
  loop.runUntilIdle();
  ASSERT_TRUE(restarted.ready().isCompleted());
  ASSERT_EQ(restarted.subscriptions().size(), 1u);
  ASSERT_EQ(restarted.configs().size(), 1u);
  EXPECT_EQ(restarted.activeSubscriptionId(), restarted.subscriptions()[0].id);
  EXPECT_EQ(restarted.subscriptions()[0].configIds, std::vector<std::string>{restarted.configs()[0]->id()});
  restarted.dispose();
  SubscriptionExpiryNotificationService::instance().setPreferences(nullptr);
}

}  // namespace
}  // namespace app::testing
