// The engine over the real server store, subscription download and preference store (in memory):
// a pasted share link becomes a stored subscription with its server, and a restart reads it back.
#include "lib/engine/engine_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "lib/engine/xray_provider.h"
#include "lib/engine/xray_service_factory.h"
#include "lib/subscriptions/server_store.h"
#include "platform/preference_file.h"
#include "tests/platform/temp_dir.h"
#include "lib/subscriptions/subscription_expiry_notification_service.h"
#include "tests/lib/fixtures/engine_fakes.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app::testing {
namespace {

TEST(EngineSetup, PastedLinkIsStoredAndReadBackAfterARestart) {
  toolkit::VirtualTimeLoop loop;
  ScriptedPlugin plugin;
  // Replaces the plugin's default of "running", so the provider does not start with a tunnel
  // reported as up.
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  // The one store behind both providers, so the second can read what the first saved.
  auto preferences = std::make_shared<platform::InMemoryPreferenceStore>();
  platform::Services services;
  services.tcp = nullptr;
  // Each HTTP request throws, so the server has to come from the link itself, not from a download.
  services.makeHttpClient = [](platform::HttpClientOptions) {
    return std::make_shared<platform::FakeHttpClient>([](const platform::HttpRequest&) -> platform::HttpResponse {
      throw std::runtime_error("no network in this test");
    });
  };
  services.deviceInfo = std::make_shared<platform::FixedDeviceInfo>(platform::FixedDeviceInfo::sample());
  auto ports = makeEnginePorts(services, preferences);
  // The host ends up in the subscription's name and the text after # becomes the server's remark,
  // as checked below. %2F is an encoded slash, so the path is /ws.
  const std::string link =
      "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@srv.example.net:443?security=tls&type=ws&path=%2Fws#Amsterdam";

  {
    // The block ends the first provider before the second is built, as a restart would.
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
  // Compares the reloaded parts with each other: the subscription must still name its server by
  // the id that server was read back with.
  EXPECT_EQ(restarted.subscriptions()[0].configIds, std::vector<std::string>{restarted.configs()[0]->id()});
  restarted.dispose();
  // instance() outlives the test, so it must not keep these preferences for the next one.
  SubscriptionExpiryNotificationService::instance().setPreferences(nullptr);
}

// An active subscription that leads nowhere, stored in the preference file: a number where the
// id belongs, or the id of a subscription that is gone. Both subscriptions are there; the first
// one becomes active and is stored so.
TEST(EngineSetup, AnActiveSubscriptionThatLeadsNowhereFallsBackToTheFirst) {
  // The second text is raw JSON, parsed further down: 1e308 gives a number, and the inner quotes
  // make sub-gone a string.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a number", "1e308"}, {"an id of no subscription", R"("sub-gone")"}};
  for (const auto& [name, active] : cases) {
    toolkit::VirtualTimeLoop loop;
    platform::TempDir dir;
    const auto file = platform::PreferenceFile::defaultLocation(dir.path());
    {
      auto store = std::make_shared<platform::InMemoryPreferenceStore>();
      // The real store encodes the subscriptions, so the file holds them in the store's own
      // format; just the active id is put in by hand.
      ServerStore servers(store);
      Subscription first{.id = "sub-1", .name = "First", .url = "https://one.example/s"};
      Subscription second{.id = "sub-2", .name = "Second", .url = "https://two.example/s"};
      (void)servers.saveSubscriptions({first, second});
      // Lets the save finish before its list is read back; value() would throw if the key were
      // absent.
      loop.runUntilIdle();
      nlohmann::json json = nlohmann::json::object();
      json["xray_subscriptions"] = store->getStringList("xray_subscriptions").get().value();
      json["xray_active_subscription_id"] = nlohmann::json::parse(active);
      // ofstream creates no directories, so the parent must exist first.
      std::filesystem::create_directories(file.parent_path());
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before the file is opened below.
      std::ofstream(file, std::ios::binary) << json.dump();
    }
    auto opened = platform::FilePreferenceStore::open(file);
    ASSERT_TRUE(loop.runUntil([&] { return opened.isCompleted(); }));
    std::shared_ptr<platform::PreferenceStore> preferences = opened.get();
    ScriptedPlugin plugin;
    plugin.answer("getXrayStatus", EncodableValue("stopped"));
    platform::Services services;
    services.makeHttpClient = [](platform::HttpClientOptions) {
      return std::make_shared<platform::FakeHttpClient>([](const platform::HttpRequest&) -> platform::HttpResponse {
        throw std::runtime_error("no network in this test");
      });
    };
    services.deviceInfo = std::make_shared<platform::FixedDeviceInfo>(platform::FixedDeviceInfo::sample());
    auto ports = makeEnginePorts(services, preferences);
    XrayProvider provider(XrayServiceFactory::create(plugin.channel(), ports), ports);
    ASSERT_TRUE(loop.runUntil([&] { return provider.ready().isCompleted(); })) << name;
    EXPECT_EQ(provider.error(), "") << name;
    EXPECT_EQ(provider.subscriptions().size(), 2u) << name;
    EXPECT_EQ(provider.activeSubscriptionId(), std::optional<std::string>("sub-1")) << name;
    // Reads the file anew at each check, as the save may land after ready() completes. The match
    // needs compact JSON without spaces, and neither starting value can satisfy it.
    ASSERT_TRUE(loop.runUntil([&] {
      std::ifstream in(file, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      return text.find(R"("xray_active_subscription_id":"sub-1")") != std::string::npos;
    })) << name << ": the fallback is stored";
    // Disposed while the loop and the temporary directory still exist, before the next case sets
    // up its own.
    provider.dispose();
    SubscriptionExpiryNotificationService::instance().setPreferences(nullptr);
  }
}

}  // namespace
}  // namespace app::testing
