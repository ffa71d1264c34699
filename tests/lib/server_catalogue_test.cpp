#include "lib/subscriptions/server_catalogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/lib/fixtures/engine_fakes.h"
#include "tests/lib/log_capture.h"

namespace app {
namespace {

using testing::idsOf;
using testing::makeServer;

Subscription subscriptionOf(const std::string& id, std::vector<std::string> configIds) {
  Subscription subscription;
  subscription.id = id;
  subscription.name = "Subscription " + id;
  subscription.url = "https://example.test/" + id;
  subscription.configIds = std::move(configIds);
  return subscription;
}

// Two subscriptions: "s1" with servers a and b, "s2" with c; s1 is active.
ServerCatalogue twoSubscriptions() {
  ServerCatalogue catalogue;
  catalogue.setConfigs({makeServer("a", "Alpha", "10.0.0.1"), makeServer("b", "Bravo", "10.0.0.2"),
                        makeServer("c", "Charlie", "10.0.0.3")});
  catalogue.setSubscriptions({subscriptionOf("s1", {"a", "b"}), subscriptionOf("s2", {"c"})});
  catalogue.setActiveSubscriptionId("s1");
  return catalogue;
}

TEST(ServerCatalogue, NamesANewSubscriptionWithoutItsCredentials) {
  ServerCatalogue catalogue;
  catalogue.setSubscriptions({subscriptionOf("s1", {})});
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.example.test/sub?token=secret", "Imported example.test"},
      {"https://user:password@example.test/sub", "Imported example.test"},
      {"vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@10.9.8.7:443?security=tls#My%20server", "Imported 10.9.8.7"},
      {"", "Imported 2"},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(catalogue.nameFor(url), expected) << url;
}

TEST(ServerCatalogue, SelectionFollowsTheActiveSubscription) {
  ServerCatalogue catalogue = twoSubscriptions();
  catalogue.selectFirstOfActive();
  ASSERT_TRUE(catalogue.selected());
  EXPECT_EQ(catalogue.selected()->id(), "a");

  catalogue.setActiveSubscriptionId("s2");
  catalogue.keepSelectionValid();
  EXPECT_FALSE(catalogue.selected()) << "a server outside the active subscription is not kept selected";

  catalogue.setActiveSubscriptionId("");
  EXPECT_FALSE(catalogue.activeSubscriptionId()) << "an empty id is none";
  EXPECT_EQ(catalogue.autoConnectServer("c")->id(), "c");
  EXPECT_FALSE(catalogue.autoConnectServer("gone"));
  catalogue.setActiveSubscriptionId("s1");
  EXPECT_EQ(catalogue.autoConnectServer("gone")->id(), "a");
}

TEST(ServerCatalogue, RefreshKeepsTheIdsOfKnownServersAndDropsLostFavourites) {
  ServerCatalogue catalogue = twoSubscriptions();
  catalogue.select(catalogue.findConfig("b"));
  ASSERT_TRUE(catalogue.toggleFavorite("s1", " Alpha "));
  ASSERT_TRUE(catalogue.toggleFavorite("s1", "Bravo"));
  FetchedSubscription fetched;
  fetched.profileTitle = "  Title from the server ";
  const uint64_t version = catalogue.serverListVersion();

  // Bravo comes again under a new id; Alpha is gone; Delta is new.
  auto refresh = catalogue.replaceServers(
      "s1", {makeServer("b-new", "Bravo", "10.0.0.2"), makeServer("d", "Delta", "10.0.0.4")}, fetched, std::nullopt);

  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->servers, 2u);
  EXPECT_EQ(refresh->before.name, "Subscription s1");
  EXPECT_EQ(refresh->after.name, "Title from the server");
  EXPECT_EQ(refresh->after.configIds, (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(idsOf(catalogue.configs()), (std::vector<std::string>{"c", "b", "d"}));
  EXPECT_EQ(catalogue.selected()->id(), "b");
  EXPECT_TRUE(refresh->favoritesChanged);
  EXPECT_FALSE(catalogue.isFavorite("s1", "Alpha"));
  EXPECT_TRUE(catalogue.isFavorite("s1", "Bravo"));
  EXPECT_GT(catalogue.serverListVersion(), version);
  EXPECT_FALSE(catalogue.replaceServers("gone", {}, fetched, std::nullopt));
}

TEST(ServerCatalogue, RemovalTakesTheStoredRecordWithItsServersAndFavourites) {
  ServerCatalogue catalogue = twoSubscriptions();
  catalogue.selectFirstOfActive();
  catalogue.toggleFavorite("s1", "Alpha");
  // The caller's copy is older: it knows only server a.
  ServerCatalogue::Removal removal = catalogue.removeSubscription(subscriptionOf("s1", {"a"}));
  EXPECT_EQ(removal.servers, 2u);
  EXPECT_EQ(removal.removed.configIds, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(idsOf(catalogue.configs()), (std::vector<std::string>{"c"}));
  EXPECT_FALSE(catalogue.findSubscription("s1"));
  EXPECT_TRUE(catalogue.favorites().empty());
  EXPECT_FALSE(catalogue.selected());
}

TEST(ServerCatalogue, FavouritesGoFirstAndSurviveTheirStoredForm) {
  ServerCatalogue catalogue = twoSubscriptions();
  EXPECT_FALSE(catalogue.toggleFavorite("s1", "   ")) << "a blank remark is never a favourite";
  catalogue.toggleFavorite("s1", "Bravo");
  EXPECT_EQ(idsOf(catalogue.prioritizeFavorites("s1", catalogue.serversOf(*catalogue.findSubscription("s1")))),
            (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(catalogue.favoritesJson(), R"({"s1":["Bravo"]})");

  ServerCatalogue read;
  const std::optional<std::string> unreadable[] = {std::nullopt, "", "not json", "[1,2]"};
  for (const auto& text : unreadable) {
    testing::LogCapture log;
    read.readFavorites(text);
    EXPECT_TRUE(read.favorites().empty()) << text.value_or("<none>");
    // None stored is no failure; a stored text that is no list of favourites is logged.
    EXPECT_EQ(log.contains("The stored favorite servers are unreadable: ignored"), text && !text->empty())
        << text.value_or("<none>");
  }
  read.readFavorites(R"({"s1":[" Bravo ","Bravo",7,""],"s2":"no list","s3":[]})");
  EXPECT_EQ(read.favoritesJson(), R"({"s1":["Bravo","7"]})");
}

TEST(ServerCatalogue, NewSubscriptionIdsAreNeverTaken) {
  ServerCatalogue catalogue;
  const std::string first = catalogue.nextSubscriptionId();
  catalogue.addSubscription(subscriptionOf(first, {}));
  const std::string second = catalogue.nextSubscriptionId();
  EXPECT_NE(first, second);
  EXPECT_GT(std::stoll(second), std::stoll(first));
}

}  // namespace
}  // namespace app
