#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/subscriptions/protocols/trojan_config.h"
#include "lib/subscriptions/protocols/vless_config.h"
#include "lib/subscriptions/server_store.h"
#include "platform/preferences.h"
#include "tests/lib/log_capture.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

using testing::LogCapture;

// A preference store whose reads of one key can be made to fail.
class FlakyPreferences : public platform::InMemoryPreferenceStore {
 public:
  bool failLists = false;
  toolkit::Future<std::optional<std::vector<std::string>>> getStringList(std::string key) override {
    if (failLists) {
      return toolkit::Future<std::optional<std::vector<std::string>>>::error(
          std::make_exception_ptr(std::runtime_error("preference file unreadable")));
    }
    return InMemoryPreferenceStore::getStringList(std::move(key));
  }
};

class ServerStoreTest : public ::testing::Test {
 protected:
  template <class T>
  T wait(toolkit::Future<T> future) {
    loop_.runUntilIdle();
    EXPECT_TRUE(future.isCompleted());
    if constexpr (!std::is_void_v<T>) return future.get();
    else future.get();
  }
  std::vector<std::string> storedList(const std::string& key) {
    return wait(preferences_->getStringList(key)).value_or(std::vector<std::string>{});
  }

  toolkit::VirtualTimeLoop loop_;
  std::shared_ptr<FlakyPreferences> preferences_ = std::make_shared<FlakyPreferences>();
  ServerStore store_{preferences_};
};

Subscription subscription(const std::string& id) {
  return {.id = id, .name = "n" + id, .url = "https://example.com/" + id, .lastUpdated = DateTime::utc(2026, 1, 2),
          .configIds = {"c1"}};
}

TEST_F(ServerStoreTest, ConfigsRoundTripAsCompactTexts) {
  const auto vless = std::make_shared<VlessConfig>(VlessFields{.id = "a", .remark = "A", .address = "h", .port = 1, .uuid = "u"});
  const auto trojan = std::make_shared<TrojanConfig>(TrojanFields{.id = "b", .remark = "B", .address = "h", .port = 2, .password = "p"});
  wait(store_.saveConfigs({vless, trojan}));
  const auto texts = storedList("xray_configs");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], R"({"id":"b","remark":"B","address":"h","port":2,"protocol":"trojan","isConnected":false,"password":"p","security":"tls","type":"tcp","path":null,"host":null,"sni":null,"fp":null})");
  const auto loaded = wait(store_.loadConfigs());
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0]->toJson(), vless->toJson());
  EXPECT_EQ(loaded[1]->toJson(), trojan->toJson());
}

TEST_F(ServerStoreTest, UnreadableConfigIsSkippedAndLoggedWithoutItsText) {
  wait(preferences_->setStringList("xray_configs", {
      R"({"id":"a","remark":"A\nforged","address":"h","port":1,"protocol":"trojan","password":"p"})",
      R"(not json with secret-token)",
      R"({"id":"c","remark":"C","address":"h","port":"3","uuid":"secret-id"})",
      R"({"id":"d","remark":"D","address":"h","port":4,"uuid":"u"})"}));
  LogCapture log;
  const auto loaded = wait(store_.loadConfigs());
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0]->id(), "a");
  EXPECT_EQ(loaded[1]->id(), "d");
  int errors = 0;
  for (const auto& line : log.lines) {
    if (line.rfind("Error loading config: ", 0) == 0) ++errors;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  EXPECT_EQ(errors, 2);
  EXPECT_TRUE(log.contains("Loaded stored trojan config A\\nforged"));
  EXPECT_TRUE(log.contains("Loaded stored vmess config D"));
  EXPECT_EQ(storedList("xray_configs").size(), 4u) << "bad entries stay until the next save";
}

TEST_F(ServerStoreTest, MissingKeysGiveEmptyLists) {
  EXPECT_TRUE(wait(store_.loadConfigs()).empty());
  EXPECT_TRUE(wait(store_.loadSubscriptions()).empty());
  EXPECT_EQ(wait(store_.loadActiveSubscriptionId()), std::nullopt);
}

TEST_F(ServerStoreTest, SubscriptionsSkipUnreadableEntries) {
  wait(store_.saveSubscriptions({subscription("1"), subscription("2")}));
  auto texts = storedList("xray_subscriptions");
  texts.insert(texts.begin() + 1, R"({"id":"x","name":"n","url":"u","lastUpdated":"2026-01-01","configIds":[1]})");
  wait(preferences_->setStringList("xray_subscriptions", texts));
  LogCapture log;
  const auto loaded = wait(store_.loadSubscriptions());
  EXPECT_EQ(loaded, (std::vector<Subscription>{subscription("1"), subscription("2")}));
  EXPECT_TRUE(log.contains("Error loading subscription: "));
}

TEST_F(ServerStoreTest, FailedReadNeverLetsASaveEraseTheStore) {
  wait(store_.saveSubscriptions({subscription("1"), subscription("2")}));
  preferences_->failLists = true;
  auto failedLoad = store_.loadSubscriptions();
  loop_.runUntilIdle();
  EXPECT_TRUE(failedLoad.hasError());
  preferences_->failLists = false;
  auto save = store_.saveSubscriptions({});
  loop_.runUntilIdle();
  EXPECT_TRUE(save.hasError());
  EXPECT_EQ(storedList("xray_subscriptions").size(), 2u);

  EXPECT_EQ(wait(store_.loadSubscriptions()).size(), 2u);
  wait(store_.saveSubscriptions({subscription("3")}));
  EXPECT_EQ(storedList("xray_subscriptions").size(), 1u);
}

TEST_F(ServerStoreTest, ActiveSubscriptionId) {
  wait(store_.saveActiveSubscriptionId("sub1"));
  EXPECT_EQ(wait(store_.loadActiveSubscriptionId()), "sub1");
  wait(store_.saveActiveSubscriptionId(""));
  EXPECT_FALSE(wait(preferences_->containsKey("xray_active_subscription_id")));
  wait(store_.saveActiveSubscriptionId("sub2"));
  wait(store_.saveActiveSubscriptionId(std::nullopt));
  EXPECT_EQ(wait(store_.loadActiveSubscriptionId()), std::nullopt);
}

}  // namespace
}  // namespace app
