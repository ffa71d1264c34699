// Flags of server names as images from a local emoji image service over real HTTP, through the
// image cache: the request path, one request per flag, and the flag as text when the service
// cannot be reached.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "lib/ui/shell/image_fetch.h"
#include "lib/ui/widgets/emoji_text.h"
#include "tests/lib/fixtures/flag_images.h"
#include "tests/support/loopback_http_server.h"
#include "toolkit/material/image_cache.h"
#include "toolkit/material/images.h"
#include "toolkit/testing/widget_tester.h"

namespace app {
namespace {

// Macros, not constants, so that the compiler joins them with neighbouring literals, as in DE "
// Frankfurt" or DE US. Each holds two regional indicator code points in UTF-8; those of DE are
// U+1F1E9 and U+1F1EA, which return in the request path as 1f1e9-1f1ea.png.
#define DE "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
#define US "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"

class EmojiService {
 public:
  // Records the path under the mutex before choosing an answer, so a request that ends in 404 also
  // counts in the test's comparison.
  EmojiService()
      : server_([this](const test_support::ServedRequest& request) {
          {
            std::lock_guard lock(mutex_);
            paths_.push_back(request.path());
          }
          const auto code = fixtures::flagCodeOfPath(request.path());
          if (!code) return test_support::ServedResponse::withStatus(404);
          const auto png = fixtures::flagPng(*code);
          return test_support::ServedResponse::content(std::string(png.begin(), png.end()), "image/png");
        }) {}
  std::string base() const { return server_.base(); }
  std::vector<std::string> paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
  // Last: stopped first, while what its handler uses is still there.
  test_support::LoopbackHttpServer server_;
};

// The image cache is one object for the whole process, so the fixture empties it before and after
// each test; an image left by an earlier test would hide a request.
class FlagImages : public ::testing::Test {
 protected:
  FlagImages() {
    toolkit::ImageCache::instance().clear();
    toolkit::ImageCache::instance().setFetch(makeImageFetch(platform::createHttpClient));
  }
  ~FlagImages() override {
    // Takes the image widgets off the tree first, while the fetch and the cache they were built
    // with are still in place.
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
  // Serves as a polling condition: each call draws a frame, then looks for an image with neither
  // pixels nor a failure. With no images it is true at once, which is why the tests check the
  // count afterwards.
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
  // Three flags in all: one in the first text, two in the second, none in the third, whose rocket
  // is an emoji but no flag. DE appears twice, yet only two paths are expected.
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
  // The requests may arrive in either order, so the paths are sorted before the comparison.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/ajax/libs/twemoji/14.0.2/72x72/1f1e9-1f1ea.png",
                                             "/ajax/libs/twemoji/14.0.2/72x72/1f1fa-1f1f8.png"}))
      << "one request per flag, and nothing of the rest of a name";
}

TEST_F(FlagImages, AnUnreachableServiceShowsTheFlagAsText) {
  std::string closed;
  {
    // The service lives just long enough to give a real loopback address, then stops, so the fetch
    // meets a port where it no longer listens.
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
