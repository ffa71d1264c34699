// The image cache's fetch against a real HTTP server on 127.0.0.1.
#include "lib/ui/shell/image_fetch.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/loopback_http_server.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

using test_support::ServedRequest;
using test_support::ServedResponse;

class ImageFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.route("/small", [](const ServedRequest&) { return ServedResponse::content(std::string(1000, 'p'), "image/png"); });
    server_.route("/moved", [](const ServedRequest&) { return ServedResponse::redirect("/small"); });
    server_.route("/missing", [](const ServedRequest&) { return ServedResponse::withStatus(404); });
    server_.route("/announced", [](const ServedRequest&) { return ServedResponse::content(std::string(5000, 'p'), "image/png"); });
    // No length announced and no end: only refusing it while it streams ends the fetch.
    server_.route("/endless", [this](const ServedRequest&) {
      auto response = ServedResponse::content("", "image/png");
      response.stream = [this](const ServedResponse::Write& write) {
        const std::string chunk(512, 'p');
        while (!server_.stopping() && write(chunk)) {
        }
      };
      return response;
    });
  }

  toolkit::Future<std::vector<uint8_t>> fetch(const std::string& path, std::size_t cap) {
    auto future = fetch_(server_.url(path), cap);
    EXPECT_TRUE(loop_.runUntil([&] { return future.isCompleted(); }));
    return future;
  }

  toolkit::VirtualTimeLoop loop_;
  int clients_ = 0;
  toolkit::ImageFetch fetch_ = makeImageFetch([this](platform::HttpClientOptions options) {
    ++clients_;
    return platform::createHttpClient(options);
  });
  test_support::LoopbackHttpServer server_;
};

TEST_F(ImageFetchTest, BodiesWithinTheCapArriveAlsoAfterARedirect) {
  for (const char* path : {"/small", "/moved"}) {
    auto body = fetch(path, 1000);
    ASSERT_FALSE(body.hasError()) << path;
    EXPECT_EQ(body.get().size(), 1000u);
  }
  EXPECT_EQ(clients_, 1) << "one client for the run";
}

TEST_F(ImageFetchTest, FailuresAndBodiesOverTheCapAreImageErrorsWithoutTheAddress) {
  struct Case {
    const char* path;
    std::size_t cap;
  };
  for (const Case& c : {Case{"/missing", 1000}, Case{"/announced", 4999}, Case{"/endless", 4096}}) {
    SCOPED_TRACE(c.path);
    auto body = fetch(c.path, c.cap);
    ASSERT_TRUE(body.hasError());
    try {
      body.get();
    } catch (const toolkit::ImageLoadError& e) {
      EXPECT_EQ(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    } catch (...) {
      ADD_FAILURE() << "not an image error";
    }
  }
}

}  // namespace
}  // namespace app
