// Flags of server names as images from a local emoji image service over real HTTP, through the
// image cache: the request path, one request per flag, and the flag as text when the service
// cannot be reached.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "lib/shell/image_fetch.h"
#include "lib/widgets/emoji_text.h"
#include "tests/lib/fixtures/flag_images.h"
#include "toolkit/material/image_cache.h"
#include "toolkit/material/images.h"
#include "toolkit/testing/widget_tester.h"

namespace app {
namespace {

#define DE "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
#define US "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"

class EmojiService {
 public:
  EmojiService() {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        paths_.push_back(request.path);
      }
      const auto code = fixtures::flagCodeOfPath(request.path);
      if (!code) {
        response.status = 404;
        return;
      }
      const auto png = fixtures::flagPng(*code);
      response.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~EmojiService() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

class FlagImages : public ::testing::Test {
 protected:
  FlagImages() {
    toolkit::ImageCache::instance().clear();
    toolkit::ImageCache::instance().setFetch(makeImageFetch(platform::createHttpClient));
  }
  ~FlagImages() override {
    tester.pumpWidget(toolkit::SizedBox::shrink());
    toolkit::ImageCache::instance().setFetch(nullptr);
    toolkit::ImageCache::instance().clear();
  }
  toolkit::TextStyle style() {
    toolkit::TextStyle s;
    s.fontSize = 20;
    return s;
  }
  std::vector<toolkit::LoadedImageState*> images() {
    std::vector<toolkit::LoadedImageState*> out;
    for (toolkit::Element* e : tester.findAll(toolkit::find::byType<toolkit::LoadedImage>())) {
      out.push_back(dynamic_cast<toolkit::LoadedImageState*>(&static_cast<toolkit::StatefulElement*>(e)->state()));
    }
    return out;
  }
  bool settled() {
    tester.pump();
    for (auto* image : images()) {
      if (!image->pixels() && !image->failed()) return false;
    }
    return true;
  }
  toolkit::WidgetTester tester;
};

TEST_F(FlagImages, ComeFromTheServicesPathOncePerFlag) {
  EmojiService service;
  tester.pumpWidget(toolkit::Column({EmojiText(DE " Frankfurt", style(), {.serviceBase = service.base()}),
                                     EmojiText(DE US, style(), {.serviceBase = service.base()}),
                                     EmojiText("Tokyo \xF0\x9F\x9A\x80", style(), {.serviceBase = service.base()})}));
  ASSERT_TRUE(tester.loop().runUntil([&] { return settled(); }, std::chrono::seconds(20)));
  ASSERT_EQ(images().size(), 3u);
  for (auto* image : images()) {
    ASSERT_TRUE(image->pixels());
    EXPECT_EQ(image->pixels()->width, 72);
  }
  std::vector<std::string> paths = service.paths();
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/ajax/libs/twemoji/14.0.2/72x72/1f1e9-1f1ea.png",
                                             "/ajax/libs/twemoji/14.0.2/72x72/1f1fa-1f1f8.png"}))
      << "one request per flag, and nothing of the rest of a name";
}

TEST_F(FlagImages, AnUnreachableServiceShowsTheFlagAsText) {
  std::string closed;
  {
    EmojiService gone;
    closed = gone.base();
  }
  tester.pumpWidget(EmojiText(US " New York", style(), {.serviceBase = closed}));
  ASSERT_TRUE(tester.loop().runUntil([&] { return settled(); }, std::chrono::seconds(20)));
  ASSERT_EQ(images().size(), 1u);
  EXPECT_TRUE(images().front()->failed());
  EXPECT_TRUE(tester.any(toolkit::find::text(US))) << "the failed image gave way to the flag as text";
}

}  // namespace
}  // namespace app
