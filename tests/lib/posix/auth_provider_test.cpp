/*
 * Drives the account provider and its sign-in service through start, refresh, account requests,
 * sign-out and teardown, against a scripted HTTP backend and in-memory preferences. One fixture
 * owns the loop, backend, log capture and preferences, and the provider works on them. A test
 * scripts the backend's answers first, then starts an operation and awaits it on the virtual-time
 * loop. Where timing matters, it holds a route, changes the state while the request waits, and
 * only then releases the answer. Results are read from the user, the stored profile, the error
 * code, the loading flag, the request counts and the log.
 */
#include <gtest/gtest.h>

#include "lib/account/auth_provider.h"
#include "platform/data_protection.h"
#include "tests/lib/fake_backend.h"
#include "tests/lib/fixtures/engine_fakes.h"
#include "tests/lib/log_capture.h"

namespace app {
namespace {

using testing::awaitResult;

// Google component whose two sign-in calls both complete at once with whatever `stored` holds. A
// test therefore picks the outcome with one field: a value means credentials, an empty optional
// means that there are none.
class ScriptedGoogle : public GoogleSignInComponent {
 public:
  toolkit::Future<std::optional<GoogleCredentials>> signInSilently() override {
    return toolkit::Future<std::optional<GoogleCredentials>>::value(stored);
  }
  toolkit::Future<std::optional<GoogleCredentials>> signIn() override {
    return toolkit::Future<std::optional<GoogleCredentials>>::value(stored);
  }
  toolkit::Future<void> signOut() override {
    // The credentials go first, so a silent sign-in after a sign-out gets an empty optional.
    stored.reset();
    if (failSignOut) return toolkit::Future<void>::error(std::make_exception_ptr(std::runtime_error("gone")));
    return toolkit::Future<void>::value();
  }
  std::optional<GoogleCredentials> stored;
  bool failSignOut = false;
};

class AccountState : public ::testing::Test {
 protected:
  // The test framework calls this before the fixture's members are destroyed, so an answer still
  // held is let go while the loop and the provider exist.
  void TearDown() override { backend.releaseAll(); }

  // Declared first and so destroyed last: the members below go while the loop is still there.
  toolkit::VirtualTimeLoop loop;
  testing::FakeBackend backend;
  testing::LogCapture logs;
  std::shared_ptr<testing::MemoryPreferences> prefs = std::make_shared<testing::MemoryPreferences>();
  std::shared_ptr<platform::DataProtection> protection = std::make_shared<platform::InsecureTestDataProtection>();
  std::shared_ptr<ScriptedGoogle> google = std::make_shared<ScriptedGoogle>();
  std::shared_ptr<WindowsAuthService> service;
  std::vector<std::string> synced;
  // Must stay the last member. Members are initialised in the order of declaration, and
  // makeProvider() uses the backend, preferences, protection, Google component and `service`
  // above. Destruction runs the other way, so the provider goes before `synced`, which its
  // callback writes to.
  std::unique_ptr<AuthProvider> provider = makeProvider();

  std::unique_ptr<AuthProvider> makeProvider() {
    // Replaces `service` with each new provider, so the fixture's pointer names the service of the
    // newest one. Preferences and the Google component are shared instead, which lets a new
    // provider find what an earlier one stored.
    service = std::make_shared<WindowsAuthService>(platform::createHttpClient(), backend.base(), google);
    auto p = std::make_unique<AuthProvider>(service, prefs, protection);
    // Records each URL and reports success at once, so tests can count how often a sync was asked
    // for.
    p->subscriptionSyncCallback = [this](std::string url) {
      synced.push_back(url);
      return toolkit::Future<void>::value();
    };
    return p;
  }
  // Writes the JSON as plain text straight into the preferences, past the protection.
  void storeProfile(const std::string& json) { prefs->strings[kUserProfileKey] = json; }
  // A fresh provider over a stored account with a backend session.
  void startSignedIn() {
    prefs->strings.clear();
    storeProfile(R"({"email":"e@x","backendToken":"tok","backendRefreshToken":"r"})");
    // Scripted before bootstrap() because a stored refresh token makes the start ask for a
    // refresh. The answer repeats the stored tokens, so the session still has "tok" and "r"
    // afterwards.
    backend.script("POST /api/app/auth/refresh", {200, R"({"token":"tok","refreshToken":"r"})"});
    provider = makeProvider();
    awaitResult(loop, provider->bootstrap());
  }
  // Holds the answers of `route` ("METHOD /path"), calls `start` and waits until its request came.
  template <class Start>
  auto runHeld(const std::string& route, Start start) {
    // The backend counts by path alone, while scripts and holds take the method too: "GET
    // /api/app/hwid" becomes "/api/app/hwid".
    const std::string path = route.substr(route.find(' ') + 1);
    // Taken before the start because the path may have been requested already. startSignedIn() has
    // sent a refresh, so for that route a wait for "more than zero" would end before the new
    // request came.
    const size_t before = backend.count(path);
    // The hold has to be in place before the work starts, or the answer could arrive before the
    // caller changes the state.
    backend.hold(route);
    auto running = start();
    EXPECT_TRUE(loop.runUntil([&] { return backend.count(path) > before; }));
    return running;
  }
  // Starts the work with the request of `route` held, lets `drop` end its owner, then fails the
  // request: the work ends abandoned. `logs` keeps what was logged from the drop on.
  template <class T>
  void failHeldRequestAfter(const std::string& route, const std::function<toolkit::Future<T>()>& start,
                            const std::function<void()>& drop) {
    backend.script(route, {500, R"({"error":"internal"})"});
    toolkit::Future<T> running = runHeld(route, start);
    // Cleared only once the request is out, so lines from the start of the work can't be mistaken
    // for ones written after the drop.
    logs.lines.clear();
    // The owner must go before the release; the other way round, the failure would reach an owner
    // that still exists.
    drop();
    backend.releaseAll();
    // Checked with an assertion that stops the helper, so the await below works on a future that
    // has already completed.
    ASSERT_TRUE(loop.runUntil([&] { return running.isCompleted(); }));
    EXPECT_THROW(awaitResult(loop, running), toolkit::CancelledException);
    // Lets work still queued run now, so that a late resumption shows before the caller looks at
    // the log.
    loop.runUntilIdle();
  }
  // Reads the profile back through the protection, so a test can search its JSON. With nothing to
  // read the result is an empty string, in which a search for a token fails.
  std::string storedPlain() {
    auto text = awaitResult(loop, ProtectedPreference(prefs, protection, kUserProfileKey).read());
    return text.value_or("");
  }
};

// Each row is one start from a stored profile. In the third, the refresh is refused with 401, the
// Google credentials are exchanged, and the user ends signed in with the token "new". The fourth
// differs only in having no credentials, and ends signed out with the profile removed.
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
    // Without this, the fourth row's log check could be met by the same line left over from the
    // second row.
    logs.lines.clear();
    provider = makeProvider();
    awaitResult(loop, provider->bootstrap());
    EXPECT_EQ(provider->user().has_value(), c.signedIn);
    EXPECT_FALSE(provider->isLoading());
    EXPECT_TRUE(logs.contains(c.logLine));
    // A start that ends signed out must also delete the stored profile, not just ignore it.
    EXPECT_EQ(prefs->strings.count(kUserProfileKey), c.signedIn ? 1u : 0u);
    if (c.signedIn) EXPECT_NE(storedPlain().find("\"backendToken\":\"new\""), std::string::npos);
    // "old" is the refresh token of the last two rows; no log line may contain it.
    for (const auto& line : logs.lines) EXPECT_EQ(line.find("old"), std::string::npos) << line;
  }
  // A second bootstrap() on the same provider must send no request.
  const size_t before = backend.count();
  awaitResult(loop, provider->bootstrap());
  EXPECT_EQ(backend.count(), before);
}

TEST_F(AccountState, PlainStoredProfileIsRewrittenProtected) {
  storeProfile(R"({"email":"e@x","backendToken":"tok","backendRefreshToken":"r"})");
  // A server error with a body that isn't JSON doesn't end the session, unlike the 401
  // "refreshExpired" in the table above. The profile must be rewritten in protected form even
  // though the refresh failed.
  backend.script("POST /api/app/auth/refresh", {500, "<html/>"});
  awaitResult(loop, provider->bootstrap());
  ASSERT_TRUE(provider->hasBackendSession());
  EXPECT_EQ(prefs->strings[kUserProfileKey].find("tok"), std::string::npos);
}

TEST_F(AccountState, AccountRequestsAndSubscriptionSync) {
  // There is no refresh token here, so no refresh answer is scripted for this start.
  storeProfile(R"({"email":"e@x","backendToken":"tok","backendTokenExpiresAt":"2030-01-01T00:00:00.000Z"})");
  awaitResult(loop, provider->bootstrap());
  backend.script("GET /api/app/profile", {200, R"({"user":{"name":"N"},"subscription":{"sync_url":"https://s/1"}})"});
  EXPECT_TRUE(awaitResult(loop, provider->refreshProfile()));
  // The answer carried only a name, so the token and the email must survive from the stored
  // profile.
  EXPECT_EQ(provider->user()->backendToken, "tok");
  EXPECT_EQ(provider->user()->email, "e@x");
  // The second refresh brings the same sync URL, so `synced` must still hold one entry.
  EXPECT_TRUE(awaitResult(loop, provider->refreshProfile()));
  EXPECT_EQ(synced, std::vector<std::string>{"https://s/1"});

  backend.script("GET /api/app/profile", {500, "x"});
  EXPECT_FALSE(awaitResult(loop, provider->refreshProfile()));
  EXPECT_EQ(provider->lastError(), "backendRejected");
  backend.script("POST /api/app/request-trial", {200, R"({"token":"tok2","subscription":{"sync_url":"https://s/1"}})"});
  EXPECT_TRUE(awaitResult(loop, provider->requestTrial()));
  // The trial succeeded, yet the error of the failed profile refresh stays: a later success
  // doesn't clear it.
  EXPECT_EQ(provider->lastError(), "backendRejected");
  EXPECT_EQ(provider->user()->backendToken, "tok2");

  awaitResult(loop, provider->signOut());
  EXPECT_FALSE(provider->user());
  EXPECT_EQ(prefs->strings.count(kUserProfileKey), 0u);
  // Signed out, a balance request ends with false rather than an exception, and leaves the loading
  // flag off.
  EXPECT_FALSE(awaitResult(loop, provider->spendPartnerBalance()));
  EXPECT_FALSE(provider->isLoading());
  const size_t before = backend.count();
  awaitResult(loop, provider->pushLanguageToBackend("en"));
  EXPECT_EQ(backend.count(), before);

  backend.script("POST /api/app/tg/verify-code", {200, R"({"token":"t","subscription":{"sync_url":"https://s/1"}})"});
  awaitResult(loop, provider->signInWithTelegram("42", "111"));
  // Signing out forgets the last synced URL, so the same one is synced again for the new session.
  // The total of 2 is one sync from the first profile refresh and one from here; the trial, with
  // the same URL, added none.
  EXPECT_EQ(synced.size(), 2u);
}

TEST_F(AccountState, DevicesRetryOnceAfterARefresh) {
  storeProfile(R"({"email":"e@x","backendToken":"tok","backendRefreshToken":"r"})");
  backend.script("POST /api/app/auth/refresh", {200, R"({"token":"tok","refreshToken":"r"})"});
  awaitResult(loop, provider->bootstrap());
  // The only refresh answer scripted so far gives "tok" again, the token just refused. The fetch
  // ends with "sessionExpired" after a single device request.
  backend.script("GET /api/app/hwid", {401, R"({"error":"invalidToken"})"});
  try {
    awaitResult(loop, provider->fetchHwidDevices());
    FAIL();
  } catch (const AuthException& e) {
    EXPECT_EQ(e.code(), "sessionExpired");
  }
  auto hwid = [&] {
    size_t n = 0;
    // The comparison adds 1 or 0, and the count runs over the whole test.
    for (const auto& r : backend.requests()) n += r.path == "/api/app/hwid";
    return n;
  };
  EXPECT_EQ(hwid(), 1u);

  backend.script("POST /api/app/auth/refresh", {200, R"({"token":"fresh","refreshToken":"r"})"});
  // Now the refresh gives a different token, so the refused request is sent again: 1 earlier
  // request, the 401 and the 200 make 3.
  backend.script("GET /api/app/hwid", {401, R"({"error":"invalidToken"})"});
  backend.script("GET /api/app/hwid", {200, R"({"devices":[],"total":0})"});
  auto answer = awaitResult(loop, provider->fetchHwidDevices());
  EXPECT_EQ(answer["total"], 0);
  EXPECT_EQ(hwid(), 3u);
  // The last request is the repeated one, and it must carry the new token.
  EXPECT_EQ(backend.requests().back().headers["authorization"], "Bearer fresh");
}

// An account operation whose answer comes after a sign-out changes nothing: the account stays
// signed out, nothing is stored, and (under the address sanitizer) nothing freed is read.
TEST_F(AccountState, AnswersAfterASignOutChangeNothing) {
  struct Case {
    const char* name;
    const char* route;
    const char* answer;
    std::function<toolkit::Future<bool>(AuthProvider&)> run;
  };
  // refreshSession() has no result, so this wrapper returns false to fit the table. For that row
  // the proof lies in the checks on the user, the preferences and the syncs.
  const auto refresh = [](AuthProvider& p) -> toolkit::Future<bool> {
    co_await p.refreshSession();
    co_return false;
  };
  const Case cases[] = {
      {"profile", "GET /api/app/profile", R"({"user":{"name":"N"},"subscription":{"sync_url":"https://s/2"}})",
       [](AuthProvider& p) { return p.refreshProfile(); }},
      {"trial", "POST /api/app/request-trial", R"({"token":"t2","subscription":{"sync_url":"https://s/2"}})",
       [](AuthProvider& p) { return p.requestTrial(); }},
      {"spend", "POST /api/app/partner/spend", R"({"token":"t2"})", [](AuthProvider& p) { return p.spendPartnerBalance(); }},
      {"withdraw", "POST /api/app/partner/withdraw", R"({"token":"t2"})",
       [](AuthProvider& p) { return p.requestPartnerWithdraw("card", "1234", std::nullopt); }},
      {"session refresh", "POST /api/app/auth/refresh", R"({"token":"t2","refreshToken":"r2"})", refresh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case signs out, so each needs a new provider and session.
    startSignedIn();
    ASSERT_TRUE(provider->hasBackendSession());
    synced.clear();
    // A success with new tokens or a new sync URL, so that taking it over by mistake would be
    // visible. It is scripted after startSignedIn(), whose own refresh would otherwise use it up.
    backend.script(c.route, {200, c.answer});
    auto running = runHeld(c.route, [&] { return c.run(*provider); });
    awaitResult(loop, provider->signOut());
    ASSERT_FALSE(provider->user());
    backend.releaseAll();
    // False although the backend answered 200: the account the answer was meant for is gone.
    EXPECT_FALSE(awaitResult(loop, running));
    EXPECT_FALSE(provider->user());
    EXPECT_EQ(prefs->strings.count(kUserProfileKey), 0u);
    EXPECT_TRUE(synced.empty());
    EXPECT_FALSE(provider->isLoading());
  }
}

// The application ends (its providers go) while account requests are on the way: their answers,
// failed ones too, never resume into the provider that is gone. Before, a late device list's
// failure logged through the freed provider and crashed the screen gallery.
TEST_F(AccountState, AnswersAfterTheProviderHasGoneResumeNothing) {
  struct Case {
    const char* name;
    const char* route;
    const char* failureLine;
    // The coroutines use `p` only before they suspend, so the provider may be destroyed while they
    // wait.
    std::function<toolkit::Future<void>(AuthProvider&)> run;
  };
  const Case cases[] = {
      {"devices", "GET /api/app/hwid", "HWID devices fetch failed",
       [](AuthProvider& p) -> toolkit::Future<void> { co_await p.fetchHwidDevices(); }},
      {"profile", "GET /api/app/profile", "Profile refresh failed",
       [](AuthProvider& p) -> toolkit::Future<void> { co_await p.refreshProfile(); }},
      {"telegram code", "POST /api/app/tg/request-code", "Telegram code request failed",
       [](AuthProvider& p) -> toolkit::Future<void> { co_await p.requestTelegramLoginCode("42"); }},
      {"session refresh", "POST /api/app/auth/refresh", "Backend refresh failed",
       [](AuthProvider& p) { return p.refreshSession(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startSignedIn();
    // The result type is spelled out because it can't be deduced from a lambda passed as a
    // std::function.
    failHeldRequestAfter<void>(
        c.route, [&] { return c.run(*provider); },
        [&] {
          provider->dispose();
          provider.reset();
        });
    EXPECT_FALSE(logs.contains(c.failureLine));
  }
}

// The service goes with its provider while a sign-in's exchange is on the way: the late failure
// resumes nothing of it (before, it logged through the freed service).
TEST_F(AccountState, SignInAnswersAfterTheServiceHasGoneResumeNothing) {
  struct Case {
    const char* name;
    std::function<toolkit::Future<std::optional<UserProfile>>(WindowsAuthService&)> run;
  };
  const Case cases[] = {
      {"silent", [](WindowsAuthService& s) { return s.signInSilently(); }},
      {"interactive", [](WindowsAuthService& s) { return s.signInWithGoogle(); }},
  };
  // An ID token that is not near its expiry: the interactive sign-in takes it as it is.
  const std::string idToken =
      base64UrlNoPadding(R"({"alg":"none"})") + "." + base64UrlNoPadding(R"({"exp":99999999999})") + ".sig";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The token's expiry counts seconds since 1970, so 99999999999 lies in the year 5138.
    google->stored = GoogleCredentials{"a", std::nullopt, idToken};
    // A service of its own, because the fixture's was handed to the provider too; here the test
    // can end it through its own pointer.
    auto own = std::make_shared<WindowsAuthService>(platform::createHttpClient(), backend.base(), google);
    failHeldRequestAfter<std::optional<UserProfile>>(
        "POST /api/app/auth/google", [&] { return c.run(*own); },
        [&] {
          own->dispose();
          own.reset();
        });
    // Stricter than the provider's test: nothing at all may be logged after the drop. The message,
    // with its front(), is evaluated only when the check fails, so an empty list does no harm.
    EXPECT_TRUE(logs.lines.empty()) << logs.lines.front();
  }
}

// Operations overlap (a device list's refresh during a profile refresh): the loading flag stays
// on until the last has ended.
TEST_F(AccountState, LoadingLastsUntilTheLastOperationEnded) {
  storeProfile(R"({"email":"e@x","backendToken":"tok","backendRefreshToken":"r"})");
  backend.script("POST /api/app/auth/refresh", {200, R"({"token":"tok","refreshToken":"r"})"});
  awaitResult(loop, provider->bootstrap());
  backend.script("GET /api/app/profile", {200, R"({"user":{"name":"N"}})"});
  // Held only after the start has finished, so the profile refresh below is the one that waits.
  backend.hold("GET /api/app/profile");
  auto profile = provider->refreshProfile();
  ASSERT_TRUE(loop.runUntil([&] { return backend.count("/api/app/profile") == 1; }));
  // This operation begins and ends while the profile refresh waits. If each operation simply
  // switched the flag off at its end, the next check would see false.
  awaitResult(loop, provider->refreshSession());
  EXPECT_TRUE(provider->isLoading()) << "the profile refresh still runs";
  backend.releaseAll();
  EXPECT_TRUE(awaitResult(loop, profile));
  EXPECT_FALSE(provider->isLoading());
}

// Two refreshes at once (the start's and the profile page's) share one request: a second one
// would send the refresh token the first is replacing, and a backend that rotates them would
// end the session.
TEST_F(AccountState, OverlappingRefreshesShareOneRequest) {
  auto accounts = std::make_shared<fixtures::FakeAccountApi>();
  fixtures::FakeAccount account;
  account.id = "u-1";
  account.email = "e@x";
  // The tokens match the profile stored below, so the fake API can recognise the session when the
  // refresh comes.
  account.accessToken = "tok";
  account.refreshToken = "r";
  accounts->addAccount(account);
  backend.serve(accounts);
  storeProfile(R"({"id":"u-1","email":"e@x","backendToken":"tok","backendRefreshToken":"r"})");
  backend.hold("POST /api/app/auth/refresh");
  auto starting = provider->bootstrap();
  // Waits until the start's request is out, so the next two calls meet a refresh that is already
  // under way.
  ASSERT_TRUE(loop.runUntil([&] { return backend.count("/api/app/auth/refresh") == 1; }));
  auto opening = provider->refreshSession();
  auto again = provider->refreshSession();
  backend.releaseAll();
  awaitResult(loop, starting);
  awaitResult(loop, opening);
  awaitResult(loop, again);
  EXPECT_EQ(backend.count("/api/app/auth/refresh"), 1u);
  EXPECT_TRUE(provider->hasBackendSession());
  EXPECT_TRUE(provider->hasRefreshToken());
  EXPECT_FALSE(provider->lastError());
  // The provider must end with the refresh token that the account now has on the backend side, not
  // just with some session.
  EXPECT_EQ(provider->user()->backendRefreshToken, accounts->account("u-1")->refreshToken);
}

// A programming error inside the backend refresh (here: a disposed service) is a failure like
// any other: false, "unknown", and the loading flag off.
TEST_F(AccountState, RefreshThatThrowsALogicErrorClearsTheFlag) {
  storeProfile(R"({"email":"e@x","backendToken":"tok","backendRefreshToken":"r"})");
  backend.script("POST /api/app/auth/refresh", {200, R"({"token":"tok","refreshToken":"r"})"});
  awaitResult(loop, provider->bootstrap());
  // Same object as the one inside the provider, so the provider lives on with a disposed service.
  service->dispose();
  // Awaited without expecting an exception: the failure must show in the error code and the log,
  // not reach the caller.
  awaitResult(loop, provider->refreshSession());
  EXPECT_FALSE(provider->isLoading());
  EXPECT_EQ(provider->lastError(), "unknown");
  EXPECT_TRUE(logs.contains("Backend refresh crashed: "));
  // Other operations on the disposed service must also end with false and switch the flag off.
  EXPECT_FALSE(awaitResult(loop, provider->refreshProfile()));
  EXPECT_FALSE(provider->isLoading());
}

}  // namespace
}  // namespace app
