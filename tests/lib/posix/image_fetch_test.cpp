// The image cache's fetch against a real HTTP server on 127.0.0.1.
#include "lib/shell/image_fetch.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

class ImageFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/small", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(1000, 'p'), "image/png");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/small"); });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server_.Get("/announced", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(5000, 'p'), "image/png");
    });
    // No length announced and no end: only refusing it while it streams ends the fetch.
    server_.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/png", [this](size_t, httplib::DataSink& sink) {
        const std::string chunk(512, 'p');
        return !stopping_ && sink.write(chunk.data(), chunk.size());
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  void TearDown() override {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }

  toolkit::Future<std::vector<uint8_t>> fetch(const std::string& path, std::size_t cap) {
    auto future = fetch_("http://127.0.0.1:" + std::to_string(port_) + path, cap);
    EXPECT_TRUE(loop_.runUntil([&] { return future.isCompleted(); }));
    return future;
  }

  toolkit::VirtualTimeLoop loop_;
  int clients_ = 0;
  toolkit::ImageFetch fetch_ = makeImageFetch([this](platform::HttpClientOptions options) {
    ++clients_;
    return platform::createHttpClient(options);
  });
  httplib::Server server_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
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
