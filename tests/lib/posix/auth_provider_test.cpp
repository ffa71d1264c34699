#include <gtest/gtest.h>

#include "lib/providers/auth_provider.h"
#include "platform/data_protection.h"
#include "tests/lib/fixtures/engine_fakes.h"
#include "tests/lib/fake_backend.h"
#include "tests/lib/log_capture.h"

namespace app {
namespace {

using testing::awaitResult;

class ScriptedGoogle : public GoogleSignInComponent {
 public:
  toolkit::Future<std::optional<GoogleCredentials>> signInSilently() override {
    return toolkit::Future<std::optional<GoogleCredentials>>::value(stored);
  }
  toolkit::Future<std::optional<GoogleCredentials>> signIn() override {
    return toolkit::Future<std::optional<GoogleCredentials>>::value(stored);
  }
  toolkit::Future<void> signOut() override {
    stored.reset();
    if (failSignOut) return toolkit::Future<void>::error(std::make_exception_ptr(std::runtime_error("gone")));
    return toolkit::Future<void>::value();
  }
  std::optional<GoogleCredentials> stored;
  bool failSignOut = false;
};

class AccountState : public ::testing::Test {
 protected:
  toolkit::VirtualTimeLoop loop;
  testing::FakeBackend backend;
  testing::LogCapture logs;
  std::shared_ptr<testing::MemoryPreferences> prefs = std::make_shared<testing::MemoryPreferences>();
  std::shared_ptr<platform::DataProtection> protection = std::make_shared<platform::InsecureTestDataProtection>();
  std::shared_ptr<ScriptedGoogle> google = std::make_shared<ScriptedGoogle>();
  std::unique_ptr<AuthProvider> provider = makeProvider();
  std::vector<std::string> synced;

  std::unique_ptr<AuthProvider> makeProvider() {
    auto service = std::make_shared<WindowsAuthService>(platform::createHttpClient(), backend.base(), google);
    auto p = std::make_unique<AuthProvider>(service, prefs, protection);
    p->subscriptionSyncCallback = [this](std::string url) {
      synced.push_back(url);
      return toolkit::Future<void>::value();
    };
    return p;
  }
  void storeProfile(const std::string& json) { prefs->strings[kUserProfileKey] = json; }
  std::string storedPlain() {
    auto text = awaitResult(loop, ProtectedPreference(prefs, protection, kUserProfileKey).read());
    return text.value_or("");
  }
};

TEST_F(AccountState, BootstrapTable) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool refreshExpired;
    bool googleCredentials;
    bool signedIn;
    const char* logLine;
  };
  const Case cases[] = {
      {"bad stored JSON", std::string("not json"), false, false, false, "Failed to parse stored auth state"},
      {"no session", std::string(R"({"email":"e@x"})"), false, false, false,
       "Auth: stored profile has no session, signing out"},
      {"refresh expired, then silent sign-in", std::string(R"({"email":"e@x","backendRefreshToken":"old"})"), true, true,
       true, "Auth: silent sign-in succeeded"},
      {"refresh expired, nothing else", std::string(R"({"email":"e@x","backendRefreshToken":"old"})"), true, false,
       false, "Auth: stored profile has no session, signing out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefs->strings.clear();
    if (c.stored) storeProfile(*c.stored);
    if (c.refreshExpired) backend.script("POST /api/app/auth/refresh", {401, R"({"error":"refreshExpired"})"});
    backend.script("POST /api/app/auth/google", {200, R"({"user":{"email":"g@x"},"token":"new"})"});
    google->stored = c.googleCredentials ? std::optional(GoogleCredentials{"a", std::nullopt, "id"}) : std::nullopt;
    logs.lines.clear();
    provider = makeProvider();
    awaitResult(loop, provider->bootstrap());
    EXPECT_EQ(provider->user().has_value(), c.signedIn);
    EXPECT_FALSE(provider->isLoading());
    EXPECT_TRUE(logs.contains(c.logLine));
    EXPECT_EQ(prefs->strings.count(kUserProfileKey), c.signedIn ? 1u : 0u);
    if (c.signedIn) EXPECT_NE(storedPlain().find("\"backendToken\":\"new\""), std::string::npos);
    for (const auto& line : logs.lines) EXPECT_EQ(line.find("old"), std::string::npos) << line;
  }
  const size_t before = backend.count();
  awaitResult(loop, provider->bootstrap());
  EXPECT_EQ(backend.count(), before);
}

TEST_F(AccountState, PlainStoredProfileIsRewrittenProtected) {
  storeProfile(R"({"email":"e@x","backendToken":"tok","backendRefreshToken":"r"})");
  backend.script("POST /api/app/auth/refresh", {500, "<html/>"});
  awaitResult(loop, provider->bootstrap());
  ASSERT_TRUE(provider->hasBackendSession());
  EXPECT_EQ(prefs->strings[kUserProfileKey].find("tok"), std::string::npos);
}

TEST_F(AccountState, AccountRequestsAndSubscriptionSync) {
  storeProfile(R"({"email":"e@x","backendToken":"tok","backendTokenExpiresAt":"2030-01-01T00:00:00.000Z"})");
  awaitResult(loop, provider->bootstrap());
  backend.script("GET /api/app/profile", {200, R"({"user":{"name":"N"},"subscription":{"sync_url":"https://s/1"}})"});
  EXPECT_TRUE(awaitResult(loop, provider->refreshProfile()));
  EXPECT_EQ(provider->user()->backendToken, "tok");
  EXPECT_EQ(provider->user()->email, "e@x");
  EXPECT_TRUE(awaitResult(loop, provider->refreshProfile()));
  EXPECT_EQ(synced, std::vector<std::string>{"https://s/1"});

  backend.script("GET /api/app/profile", {500, "x"});
  EXPECT_FALSE(awaitResult(loop, provider->refreshProfile()));
  EXPECT_EQ(provider->lastError(), "backendRejected");
  backend.script("POST /api/app/request-trial", {200, R"({"token":"tok2","subscription":{"sync_url":"https://s/1"}})"});
  EXPECT_TRUE(awaitResult(loop, provider->requestTrial()));
  EXPECT_EQ(provider->lastError(), "backendRejected");
  EXPECT_EQ(provider->user()->backendToken, "tok2");

  awaitResult(loop, provider->signOut());
  EXPECT_FALSE(provider->user());
  EXPECT_EQ(prefs->strings.count(kUserProfileKey), 0u);
  EXPECT_FALSE(awaitResult(loop, provider->spendPartnerBalance()));
  EXPECT_FALSE(provider->isLoading());
  const size_t before = backend.count();
  awaitResult(loop, provider->pushLanguageToBackend("en"));
  EXPECT_EQ(backend.count(), before);

  backend.script("POST /api/app/tg/verify-code", {200, R"({"token":"t","subscription":{"sync_url":"https://s/1"}})"});
  awaitResult(loop, provider->signInWithTelegram("42", "111"));
  EXPECT_EQ(synced.size(), 2u);
}

TEST_F(AccountState, DevicesRetryOnceAfterARefresh) {
  storeProfile(R"({"email":"e@x","backendToken":"tok","backendRefreshToken":"r"})");
  backend.script("POST /api/app/auth/refresh", {200, R"({"token":"tok","refreshToken":"r"})"});
  awaitResult(loop, provider->bootstrap());
  backend.script("GET /api/app/hwid", {401, R"({"error":"invalidToken"})"});
  try {
    awaitResult(loop, provider->fetchHwidDevices());
    FAIL();
  } catch (const AuthException& e) {
    EXPECT_EQ(e.code(), "sessionExpired");
  }
  auto hwid = [&] {
    size_t n = 0;
    for (const auto& r : backend.requests()) n += r.path == "/api/app/hwid";
    return n;
  };
  EXPECT_EQ(hwid(), 1u);

  backend.script("POST /api/app/auth/refresh", {200, R"({"token":"fresh","refreshToken":"r"})"});
  backend.script("GET /api/app/hwid", {401, R"({"error":"invalidToken"})"});
  backend.script("GET /api/app/hwid", {200, R"({"devices":[],"total":0})"});
  auto answer = awaitResult(loop, provider->fetchHwidDevices());
  EXPECT_EQ(answer["total"], 0);
  EXPECT_EQ(hwid(), 3u);
  EXPECT_EQ(backend.requests().back().headers["authorization"], "Bearer fresh");
}

}  // namespace
}  // namespace app
