#include <gtest/gtest.h>

#include "lib/account/auth_service.h"
#include "lib/account/news_service.h"
#include "lib/account/support_service.h"
#include "lib/utils/format_error.h"
#include "tests/lib/fake_backend.h"
#include "tests/lib/log_capture.h"

namespace app {
namespace {

using testing::awaitResult;
using testing::FakeBackend;

// Never answers: for the time limits on virtual time.
class SilentHttpClient : public platform::HttpClient {
 public:
  toolkit::Future<platform::HttpResponse> send(platform::HttpRequest, platform::CancelToken) override {
    return pending_.future();
  }
  toolkit::Future<platform::HttpResponse> stream(platform::HttpRequest, platform::HttpBodySink, platform::HttpProgress,
                                                 platform::CancelToken) override {
    return pending_.future();
  }
  void close() override { ++closes; }
  int closes = 0;

 private:
  toolkit::Completer<platform::HttpResponse> pending_;
};

class BackendClients : public ::testing::Test {
 protected:
  toolkit::VirtualTimeLoop loop;
  FakeBackend backend;
  testing::LogCapture logs;
  AuthService auth{platform::createHttpClient(), backend.base()};

  template <class T>
  AuthException authFailure(toolkit::Future<T> future) {
    try {
      awaitResult(loop, future);
    } catch (const AuthException& e) {
      return e;
    }
    ADD_FAILURE() << "no AuthException";
    return AuthException("none");
  }
};

TEST_F(BackendClients, RequestShapes) {
  backend.script("POST /api/app/partner/withdraw", {200, R"({"user":{"email":"e"}})"});
  backend.script("POST /api/app/request-trial", {200, "{}"});
  backend.script("GET /api/app/profile", {200, R"({"email":"e"})"});
  backend.script("POST /api/app/partner/spend", {200, "{}"});
  awaitResult(loop, auth.requestPartnerWithdraw("tok", "card", "1234", std::nullopt));
  awaitResult(loop, auth.requestTrial("tok"));
  awaitResult(loop, auth.fetchProfile("tok"));
  awaitResult(loop, auth.spendPartnerBalance("tok"));
  auto r = backend.requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].body, R"({"method":"card","details":"1234","bank":null})");
  EXPECT_EQ(r[0].headers["authorization"], "Bearer tok");
  EXPECT_EQ(r[0].headers["content-type"], "application/json");
  EXPECT_EQ(r[1].body, "");
  EXPECT_EQ(r[1].headers["content-type"], "application/json");
  EXPECT_EQ(r[2].headers.count("content-type"), 0u);
  EXPECT_EQ(r[3].body, "{}");
}

TEST_F(BackendClients, StatusAndBodyToCode) {
  struct Case {
    int status;
    std::string body;
    std::string code;
    std::optional<int> status_;
  };
  const Case cases[] = {
      {401, R"({"error":"refreshExpired"})", "refreshExpired", 401},
      {500, "<html>oops</html>", "backendRejected", 500},
      {400, R"({"error":17})", "17", 400},
      {403, R"([1,2])", "backendRejected", 403},
      {200, "not json", "invalidResponse", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    FakeBackend one;
    one.script("GET /api/app/profile", {c.status, c.body});
    AuthService service(platform::createHttpClient(), one.base());
    auto e = authFailure(service.fetchProfile("tok"));
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.status(), c.status_);
    if (c.status == 500) EXPECT_EQ(e.details(), "<html>oops</html>");
    EXPECT_EQ(std::string(e.what()).find("not json"), std::string::npos);
  }
  backend.script("GET /api/app/hwid", {200, "[1]"});
  EXPECT_THROW(awaitResult(loop, auth.fetchHwidDevices("tok")), FormatError);
  backend.script("POST /api/app/user/language", {204, ""});
  awaitResult(loop, auth.updateUserLanguage("tok", "en"));
  EXPECT_EQ(backend.requests().back().body, R"({"language":"en"})");
}

TEST_F(BackendClients, InputChecksSendNothing) {
  EXPECT_EQ(authFailure(auth.requestTelegramLoginCode("   ")).code(), "telegram_user_id_required");
  EXPECT_EQ(authFailure(auth.verifyTelegramLoginCode("", "")).code(), "telegram_user_id_required");
  EXPECT_EQ(authFailure(auth.verifyTelegramLoginCode("12", " ")).code(), "code_required");
  EXPECT_EQ(backend.count(), 0u);

  backend.script("POST /api/app/tg/request-code", {200, R"({"sent":true,"cooldown_seconds":60})"});
  auto answer = awaitResult(loop, auth.requestTelegramLoginCode(" 12345 "));
  EXPECT_EQ(answer["cooldown_seconds"], 60);
  EXPECT_EQ(backend.requests().back().body, R"({"telegram_user_id":"12345"})");

  backend.script("POST /api/app/tg/verify-code", {200, R"({"user":{"id":9},"token":"t"})"});
  auto profile = awaitResult(loop, auth.verifyTelegramLoginCode(" 12345", " 777 "));
  EXPECT_EQ(backend.requests().back().body, R"({"telegram_user_id":"12345","code":"777"})");
  EXPECT_EQ(profile.email, "12345");
}

TEST_F(BackendClients, DisposeAndConfiguration) {
  auth.dispose();
  auth.dispose();
  try {
    awaitResult(loop, auth.fetchProfile("tok"));
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "AuthService has been disposed");
  }
  EXPECT_EQ(backend.count(), 0u);

  for (const char* base : {"", "http://example.com", "ftp://127.0.0.1"}) {
    AuthService unconfigured(platform::createHttpClient(), base);
    EXPECT_EQ(authFailure(unconfigured.fetchProfile("tok")).code(), "notConfigured");
  }
}

TEST_F(BackendClients, TimeLimitsOnVirtualTime) {
  auto silent = std::make_shared<SilentHttpClient>();
  AuthService service(silent, "https://backend.example");
  auto profile = service.fetchProfile("tok");
  auto language = service.updateUserLanguage("tok", "ru");
  loop.advance(std::chrono::seconds(15));
  EXPECT_TRUE(language.isCompleted());
  EXPECT_FALSE(profile.isCompleted());
  loop.advance(std::chrono::seconds(5));
  EXPECT_EQ(authFailure(profile).code(), "timeout");
  EXPECT_EQ(authFailure(language).code(), "timeout");
  service.dispose();
  service.dispose();
  EXPECT_EQ(silent->closes, 1);
}

TEST_F(BackendClients, NetworkFailure) {
  int port;
  {
    FakeBackend gone;
    port = gone.port();
  }
  AuthService service(platform::createHttpClient(), "http://127.0.0.1:" + std::to_string(port));
  auto e = authFailure(service.fetchProfile("tok"));
  EXPECT_EQ(e.code(), "network");
  EXPECT_EQ(std::string(e.what()).find("127.0.0.1"), std::string::npos);
}

TEST_F(BackendClients, SupportMessagesAndErrors) {
  SupportService support(platform::createHttpClient(), backend.base());
  backend.script("GET /api/app/support/messages",
                 {200, R"({"messages":[{"id":3,"sender":"user","text":"hi","created_at":"2026-01-02T03:04:05Z"},5,
                          {"id":4.0,"sender":"staff","created_at":"never"}]})"});
  auto first = awaitResult(loop, support.getMessages("tok", 0));
  auto later = awaitResult(loop, support.getMessages("tok", 57));
  auto r = backend.requests();
  EXPECT_EQ(r[0].query, "");
  EXPECT_EQ(r[1].query, "after_id=57");
  EXPECT_EQ(r[1].headers["accept"], "application/json");
  ASSERT_EQ(first.size(), 2u);
  EXPECT_TRUE(first[0].isFromUser());
  EXPECT_EQ(first[0].createdAt, DateTime::utc(2026, 1, 2, 3, 4, 5));
  EXPECT_EQ(first[1].id, 4);
  EXPECT_FALSE(first[1].createdAt.isUtc());

  backend.script("GET /api/app/support/thread", {401, R"({"error":"unauthorized"})"});
  backend.script("POST /api/app/support/messages", {502, "<html>bad gateway</html>"});
  auto expectCode = [&](auto future, const char* code, int status) {
    try {
      awaitResult(loop, future);
      ADD_FAILURE() << code;
    } catch (const SupportServiceException& e) {
      EXPECT_EQ(e.code(), code);
      EXPECT_EQ(e.status(), status);
    }
  };
  expectCode(support.ensureThread("tok"), "unauthorized", 401);
  expectCode(support.sendMessage("tok", "x"), "backendError", 502);
  support.dispose();
}

TEST_F(BackendClients, NewsPages) {
  NewsService news(backend.base());
  backend.script("GET /api/app/news", {200, R"({"items":[{"title":"T","published_at":""},{"content":"C"},7]})"});
  backend.script("GET /api/app/news", {200, R"({"items":null})"});
  backend.script("GET /api/app/news", {200, R"([1,2])"});
  backend.script("GET /api/app/news", {500, "{}"});
  auto page = awaitResult(loop, news.fetchNews(16));
  EXPECT_EQ(backend.requests()[0].query, "offset=16&limit=8");
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].title, "T");
  EXPECT_FALSE(page[0].publishedAt);
  EXPECT_TRUE(awaitResult(loop, news.fetchNews(0)).empty());
  EXPECT_TRUE(awaitResult(loop, news.fetchNews(0)).empty());
  try {
    awaitResult(loop, news.fetchNews(0));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "News request failed");
  }
}

}  // namespace
}  // namespace app
