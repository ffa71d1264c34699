/*
 * Runs image widgets and the image cache against an in-memory web and temporary asset folders, on
 * the tester's virtual time. Each test first fills its source, then shows a page or calls the
 * cache, and checks what is on screen, what was requested and what was kept. The cache, its
 * limits, its fetch function and the current asset bundle are process-wide, so the fixture resets
 * them around every test. A network answer needs 200 ms of virtual time before it can show, while
 * memory and asset images are checked without any time passing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "toolkit/async/timer.h"
#include "toolkit/material/asset_bundle.h"
#include "toolkit/material/images.h"
#include "toolkit/material/material_app.h"
#include "toolkit/testing/png_writer.h"
#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

// Every sample byte is 200, alpha included. The cast to size_t comes first so that the whole
// product is computed in that type: 4 by 2 pixels give 32 bytes.
Bytes solidPng(int w, int h) { return writeRgbaPng(w, h, Bytes(std::size_t(w) * h * 4, 200)); }

// A web of image bodies answering after a delay on virtual time.
struct FakeWeb {
  std::map<std::string, Bytes> bodies;
  std::vector<std::pair<std::string, std::size_t>> asked;
  // The returned function holds a pointer to this object, so it must be uninstalled before the
  // object goes. Requests are recorded before the answer is known, which makes failed ones count
  // in `asked` too.
  ImageFetch fetch() {
    return [this](const std::string& url, std::size_t maxBytes) {
      asked.emplace_back(url, maxBytes);
      return respond(url);
    };
  }
  // The address is taken by value because the coroutine suspends before using it, when a caller's
  // string may be gone. The lookup happens after the delay, and an unknown address fails the
  // future through the exception.
  Future<Bytes> respond(std::string url) {
    co_await delay(milliseconds(200));
    auto it = bodies.find(url);
    if (it == bodies.end()) throw std::runtime_error("not found");
    co_return it->second;
  }
};

class Images : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageCache::instance().clear();
    // Default limits undo the tight ones an earlier test may have set.
    ImageCache::instance().setLimits({});
    ImageCache::instance().setFetch(web.fetch());
  }
  void TearDown() override {
    ImageCache::instance().clear();
    // The installed function points into `web`, which dies with the fixture.
    ImageCache::instance().setFetch({});
    AssetBundle::setCurrent(nullptr);
  }
  void show(Widgets children) {
    tester.pumpWidget(SizedBox::shrink());  // a new screen, not an update of the last one
    tester.pumpWidget(MaterialApp({.home = [children](BuildContext&) { return Scaffold({.body = Column(children)}); }}));
  }
  // The pointers refer to widgets owned by the tree, so use them before the next show. The cast
  // relies on the finder matching only Image.
  std::vector<const Image*> shownImages() {
    std::vector<const Image*> out;
    for (Element* e : tester.findAll(find::byType<Image>())) out.push_back(static_cast<const Image*>(&e->widget()));
    return out;
  }
  WidgetTester tester;
  FakeWeb web;
};

TEST_F(Images, NetworkImagesLoadOnceShareTheCacheAndFallBackOnErrors) {
  const std::string a = "http://127.0.0.1/a.png", tall = "http://127.0.0.1/tall.png";
  web.bodies[a] = solidPng(4, 2);
  web.bodies[tall] = solidPng(8, 8);
  web.bodies["http://127.0.0.1/text"] = Bytes{'h', 'i'};
  ImageCache::instance().setLimits({.maxBodyBytes = 4096});
  // Pseudo-random samples keep compression from shrinking the picture: 64 * 64 * 4 is 16384 raw
  // bytes, and the encoded body has to stay above the 4096 cap. A plain colour would compress far
  // below it.
  web.bodies["http://127.0.0.1/huge.png"] = writePng({.width = 64, .height = 64, .colorType = 6, .samples = [] {
    Bytes b(64 * 64 * 4);
    uint32_t seed = 1;
    for (auto& x : b) x = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    return b;
  }()});
  ASSERT_GT(web.bodies["http://127.0.0.1/huge.png"].size(), 4096u);
  auto broken = [](BuildContext&) -> WidgetRef { return Text("broken"); };
  // Six widgets use five distinct addresses, because the first two share one.
  show({ImageNetwork(a, {.height = 10}), ImageNetwork(a), ImageNetwork(tall, {.cacheHeight = 2}),
        ImageNetwork("http://127.0.0.1/missing.png", {.errorBuilder = broken}),
        ImageNetwork("http://127.0.0.1/text", {.errorBuilder = broken}),
        ImageNetwork("http://127.0.0.1/huge.png", {.errorBuilder = broken})});
  EXPECT_TRUE(shownImages().empty()) << "nothing before the bodies arrive";
  EXPECT_EQ(web.asked.size(), 5u) << "one request for the two images of one address";
  for (const auto& [url, max] : web.asked) EXPECT_EQ(max, 4096u) << url;

  // The first pump reaches the moment the bodies are due; the second gives the tree one more frame
  // before it is inspected.
  tester.pump(milliseconds(200));
  tester.pump();
  auto images = shownImages();
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0]->height, 10.0);
  EXPECT_EQ(images[0]->image.pixels->width, 4);
  // A 4 by 2 picture at height 10 keeps its proportions: 10 * 4 / 2 = 20 wide.
  EXPECT_EQ(tester.sizeOf(find::byType<Image>().first()), (Size{20, 10}));
  EXPECT_EQ(images[2]->image.pixels->height, 2) << "decoded at the target height";
  EXPECT_EQ(tester.count(find::text("broken")), 3) << "missing, undecodable and over the cap";

  // A later screen finds the image kept: shown in its first frame, no new request.
  show({ImageNetwork(a, {.key = Key("again")})});
  EXPECT_EQ(shownImages().size(), 1u);
  EXPECT_EQ(web.asked.size(), 5u);
  // Failures are not kept: a new image of a failed address asks again.
  show({ImageNetwork("http://127.0.0.1/missing.png", {.key = Key("retry")})});
  EXPECT_EQ(web.asked.size(), 6u);
  // Lets the pending answer arrive while the fake web still exists.
  tester.pump(milliseconds(200));
}

TEST_F(Images, CacheDropsTheLeastRecentlyUsedBeyondItsBounds) {
  auto& cache = ImageCache::instance();
  cache.setLimits({.maxEntries = 2});
  for (std::string name : {"http://127.0.0.1/1", "http://127.0.0.1/2", "http://127.0.0.1/3"}) web.bodies[name] = solidPng(2, 2);
  auto loadAll = [&](std::vector<std::string> names) {
    for (const auto& n : names) {
      ImageKey key{ImageSourceKind::network, n, 0};
      unawaited(cache.load(key));
    }
    // The loads all start at the same virtual moment, so one step of 200 ms answers the whole
    // batch.
    tester.loop().advance(milliseconds(200));
    tester.loop().runUntilIdle();
  };
  loadAll({"http://127.0.0.1/1", "http://127.0.0.1/2"});
  // The peek itself counts as a use. It leaves 2 as the oldest entry, so loading 3 drops 2 rather
  // than 1.
  EXPECT_TRUE(cache.peek({ImageSourceKind::network, "http://127.0.0.1/1", 0}));  // 1 is now the most recent
  loadAll({"http://127.0.0.1/3"});
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_TRUE(cache.peek({ImageSourceKind::network, "http://127.0.0.1/1", 0}));
  EXPECT_FALSE(cache.peek({ImageSourceKind::network, "http://127.0.0.1/2", 0}));
  // Size is counted in decoded pixels: 2 * 2 * 4 = 16 bytes for each image.
  EXPECT_EQ(cache.bytes(), 2u * 16u);
}

TEST_F(Images, MemoryAndAssetImagesShowInTheirFirstFrame) {
  auto base = std::filesystem::temp_directory_path() / ("quorvel-assets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(base / "assets" / "images");
  Bytes header = solidPng(6, 4);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // bundle reads it.
  std::ofstream(base / "assets" / "images" / "header.png", std::ios::binary).write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
  std::ofstream(base / "secret.txt") << "not an asset";
  // The root may itself contain "..", and here leads back to `base`; only asset names are held to
  // the stricter rule below.
  FolderAssetBundle bundle(base / "assets" / "..");
  AssetBundle::setCurrent(&bundle);

  auto fallback = [](BuildContext&) -> WidgetRef { return Text("no image"); };
  show({ImageAsset("assets/images/header.png", {.height = 28, .cacheHeight = 2}), ImageMemory(solidPng(3, 3)),
        ImageMemory(Bytes{1, 2, 3}, {.errorBuilder = fallback}), ImageAsset("assets/images/none.png", {.errorBuilder = fallback})});
  auto images = shownImages();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]->image.pixels->height, 2);
  EXPECT_EQ(images[0]->image.pixels->width, 3);
  // Layout follows the 6 by 4 proportions, 28 * 6 / 4 = 42, although the pixels were decoded down
  // to 3 by 2.
  EXPECT_EQ(tester.sizeOf(find::byType<Image>().first()), (Size{42, 28}));
  EXPECT_EQ(images[1]->image.pixels->width, 3);
  EXPECT_EQ(tester.count(find::text("no image")), 2);
  EXPECT_TRUE(web.asked.empty());

  // Names that could leave the folder are refused, even to files that exist.
  for (std::string name : {"../secret.txt", "assets/../secret.txt", "/etc/passwd", "assets\\images\\header.png",
                           "assets//images/header.png", "C:/x.png", "", "assets/images/"}) {
    // The second name would reach the existing secret.txt, and the backslash and double-slash
    // names are other spellings of the header's path.
    EXPECT_FALSE(bundle.load(name)) << name;
  }
  EXPECT_EQ(bundle.load("assets/images/header.png"), header);
  std::filesystem::remove_all(base);
}

TEST_F(Images, PrecachedAssetIsKeptForLaterImages) {
  auto base = std::filesystem::temp_directory_path() / "quorvel-precache";
  std::filesystem::create_directories(base / "assets");
  Bytes png = solidPng(2, 2);
  std::ofstream(base / "assets" / "a.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  FolderAssetBundle bundle(base);
  AssetBundle::setCurrent(&bundle);
  // The same 2 is given as cacheHeight below, so the later image asks for what was loaded here.
  unawaited(precacheAsset("assets/a.png", 2));
  // The load has to finish before the folder is removed.
  tester.loop().runUntilIdle();
  std::filesystem::remove_all(base);  // gone from disk: only the cache can show it now
  show({ImageAsset("assets/a.png", {.cacheHeight = 2})});
  EXPECT_EQ(shownImages().size(), 1u);
}

}  // namespace
}  // namespace toolkit
