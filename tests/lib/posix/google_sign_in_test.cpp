#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

#include "lib/account/google_desktop_sign_in.h"
#include "lib/account/windows_auth_service.h"
#include "lib/utils/base64.h"
#include "lib/utils/text.h"
#include "lib/utils/uri.h"
#include "platform/data_protection.h"
#include "tests/lib/fake_backend.h"
#include "tests/lib/fixtures/engine_fakes.h"
#include "tests/lib/log_capture.h"
#include "tests/support/loopback_http_server.h"
#include "toolkit/async/clock.h"

namespace app {
namespace {

using testing::awaitResult;

std::string idTokenExpiringIn(int64_t seconds) {
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(toolkit::Clock::current().now().time_since_epoch()).count();
  return base64UrlNoPadding(R"({"alg":"none"})") + "." +
         base64UrlNoPadding("{\"exp\":" + std::to_string(now + seconds) + "}") + ".sig";
}

// Google's authorization and token endpoints: the authorization page redirects at once.
class FakeGoogle {
 public:
  FakeGoogle() {
    server_.route("/auth", [this](const test_support::ServedRequest& req) {
      std::lock_guard lock(mutex_);
      const std::string state = tamperState ? "forged" : req.param("state");
      return test_support::ServedResponse::redirect(req.param("redirect_uri") + "/?code=the-code&state=" + state);
    });
    server_.route("/token", [this](const test_support::ServedRequest& req) {
      std::lock_guard lock(mutex_);
      tokenBody = req.body;
      return test_support::ServedResponse::content(
          R"({"access_token":"at","refresh_token":"rt","id_token":")" + idToken + "\"}", "application/json");
    });
  }
  std::string base() const { return server_.base(); }
  int port() const { return server_.port(); }

  std::mutex mutex_;
  std::string tokenBody;
  std::string idToken = "x.y.z";
  bool tamperState = false;

 private:
  // Last: stopped first, while what its handlers use is still there.
  test_support::LoopbackHttpServer server_;
};

// Follows the authorization address like a browser: the page's redirect to the loopback.
class TestBrowser : public platform::UrlLauncher {
 public:
  toolkit::Future<bool> launch(std::string url) override {
    opened.push_back(url);
    thread_ = std::thread([this, url] {
      const Uri uri = Uri::parse(url);
      httplib::Client google("127.0.0.1", *uri.port);
      auto first = google.Get(uri.path + "?" + *uri.query);
      if (!first || first->status != 302) return;
      const Uri loopback = Uri::parse(first->get_header_value("Location"));
      httplib::Client local("127.0.0.1", *loopback.port);
      auto page = local.Get("/?" + *loopback.query);
      if (page) {
        pageStatus = page->status;
        pageBody = page->body;
      }
    });
    return toolkit::Future<bool>::value(true);
  }
  void wait() {
    if (thread_.joinable()) thread_.join();
  }
  ~TestBrowser() override { wait(); }

  std::vector<std::string> opened;
  int pageStatus = 0;
  std::string pageBody;

 private:
  std::thread thread_;
};

class GoogleSignIn : public ::testing::Test {
 protected:
  toolkit::VirtualTimeLoop loop;
  FakeGoogle google;
  std::shared_ptr<TestBrowser> browser = std::make_shared<TestBrowser>();
  std::shared_ptr<testing::MemoryPreferences> prefs = std::make_shared<testing::MemoryPreferences>();
  std::shared_ptr<platform::DataProtection> protection = std::make_shared<platform::InsecureTestDataProtection>();

  std::unique_ptr<GoogleDesktopSignIn> component(std::string clientId = "client-id") {
    GoogleSignInConfig config;
    config.clientId = clientId;
    config.clientSecret = "client-secret";
    config.authorizationEndpoint = google.base() + "/auth";
    config.tokenEndpoint = google.base() + "/token";
    config.redirectPort = 0;
    return std::make_unique<GoogleDesktopSignIn>(config, platform::createHttpClient(), browser,
                                                 ProtectedPreference(prefs, protection, kGoogleCredentialsKey));
  }
};

TEST_F(GoogleSignIn, LoopbackFlowWithPkceAndState) {
  google.idToken = idTokenExpiringIn(3600);
  auto signIn = component();
  auto result = awaitResult(loop, signIn->signIn());
  browser->wait();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->idToken, google.idToken);
  EXPECT_EQ(result->refreshToken, "rt");

  auto authQuery = Uri::parse(browser->opened.at(0)).queryParameters();
  auto find = [&](const std::string& key) { return authQuery[key]; };
  EXPECT_EQ(find("code_challenge_method"), "S256");
  EXPECT_EQ(find("scope"), "openid email profile");
  EXPECT_TRUE(startsWith(find("redirect_uri"), "http://127.0.0.1:"));
  auto tokenForm = Uri::parse("x:?" + google.tokenBody).queryParameters();
  EXPECT_EQ(tokenForm["code"], "the-code");
  EXPECT_EQ(tokenForm["client_secret"], "client-secret");
  EXPECT_EQ(tokenForm["grant_type"], "authorization_code");
  EXPECT_EQ(pkceChallenge(tokenForm["code_verifier"]), find("code_challenge"));
  EXPECT_EQ(browser->pageStatus, 200);
  EXPECT_EQ(browser->pageBody.find("the-code"), std::string::npos);

  // Stored protected; a later sign-in takes the stored credentials without the browser.
  EXPECT_EQ(prefs->strings["token"].find(google.idToken), std::string::npos);
  auto again = awaitResult(loop, component()->signInSilently());
  EXPECT_EQ(again->idToken, google.idToken);
  EXPECT_EQ(browser->opened.size(), 1u);

  // The listener has closed.
  httplib::Client late("127.0.0.1", Uri::parse(find("redirect_uri")).port.value());
  EXPECT_FALSE(late.Get("/?code=x&state=" + find("state")));
}

TEST_F(GoogleSignIn, WrongStateIsRefusedAndTheWaitEndsAfterSixtySeconds) {
  google.tamperState = true;
  auto signIn = component();
  auto result = signIn->signIn();
  loop.runUntil([&] { return !browser->opened.empty(); });
  browser->wait();
  EXPECT_EQ(browser->pageStatus, 400);
  loop.runUntilIdle();
  loop.advance(std::chrono::seconds(59));
  EXPECT_FALSE(result.isCompleted());
  loop.advance(std::chrono::seconds(1));
  ASSERT_TRUE(result.isCompleted());
  EXPECT_FALSE(result.get());
  EXPECT_TRUE(google.tokenBody.empty());
  EXPECT_EQ(prefs->strings.count("token"), 0u);
}

// The component goes (with the account state that owns it) while the browser's answer is on its
// way: nothing of the flow resumes, no token is asked for and nothing is stored.
TEST_F(GoogleSignIn, AnAnswerAfterTheComponentHasGoneResumesNothing) {
  google.idToken = idTokenExpiringIn(3600);
  auto signIn = component();
  auto result = signIn->signIn();
  ASSERT_TRUE(loop.runUntil([&] { return !browser->opened.empty(); }));
  browser->wait();
  signIn.reset();
  ASSERT_TRUE(loop.runUntil([&] { return result.isCompleted(); }));
  EXPECT_THROW(awaitResult(loop, result), toolkit::CancelledException);
  loop.runUntilIdle();
  EXPECT_TRUE(google.tokenBody.empty());
  EXPECT_EQ(prefs->strings.count("token"), 0u);
}

TEST_F(GoogleSignIn, PlainStoredCredentialsAreRewrittenProtected) {
  prefs->strings["token"] = R"({"accessToken":"a","refreshToken":null,"idToken":"i"})";
  auto found = awaitResult(loop, component()->signInSilently());
  EXPECT_EQ(found->idToken, "i");
  EXPECT_FALSE(startsWith(prefs->strings["token"], "{"));
  EXPECT_EQ(awaitResult(loop, component()->signInSilently())->idToken, "i");
}

// Stored credentials that cannot be unprotected (another user's, a damaged value) count as none
// and are removed, so the next sign-in goes through the browser.
TEST_F(GoogleSignIn, UnreadableStoredCredentialsAreRemoved) {
  testing::LogCapture log;
  prefs->strings["token"] = base64Encode("sealed by someone else");
  auto signIn = component();
  EXPECT_EQ(awaitResult(loop, signIn->signInSilently()), std::nullopt);
  EXPECT_EQ(prefs->strings.count("token"), 0u);
  EXPECT_TRUE(log.contains("Stored Google sign-in removed: "));
  EXPECT_EQ(awaitResult(loop, signIn->signInSilently()), std::nullopt);
}

TEST_F(GoogleSignIn, MissingClientIdIsNamed) {
  try {
    awaitResult(loop, component("")->signIn());
    FAIL();
  } catch (const AuthException& e) {
    EXPECT_EQ(e.code(), "windowsClientIdMissing");
  }
  EXPECT_TRUE(browser->opened.empty());
}

TEST_F(GoogleSignIn, IdTokenExpiry) {
  EXPECT_FALSE(WindowsAuthService::isIdTokenExpired(idTokenExpiringIn(3600)));
  EXPECT_TRUE(WindowsAuthService::isIdTokenExpired(idTokenExpiringIn(30)));
  EXPECT_TRUE(WindowsAuthService::isIdTokenExpired(std::string("a.b")));
  EXPECT_TRUE(WindowsAuthService::isIdTokenExpired(std::nullopt));
  EXPECT_TRUE(WindowsAuthService::isIdTokenExpired(base64UrlNoPadding("{}") + "." +
                                                   base64UrlNoPadding(R"({"exp":"99999999999"})") + ".s"));
}

}  // namespace
}  // namespace app
